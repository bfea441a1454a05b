#include "core/SourceFile.h"

#include "core/Text.h"

#include <ancient/ancient.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace qz {
namespace {

constexpr int kMaxPackingLayers = 4;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    // Non-blocking so that a FIFO cannot hang the caller; it is refused below like every other file
    // that is not regular (a folder would otherwise report a meaningless size).
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw std::runtime_error("impossibile aprire " + path.string());
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (status.st_size < 0 || size > std::numeric_limits<std::size_t>::max()) {
        throw std::runtime_error("errore di lettura su " + path.string());
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t got = ::read(file.get(), data.data() + done, data.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            throw std::runtime_error("errore di lettura su " + path.string());
        }
        done += static_cast<std::size_t>(got);
    }
    return data;
}

bool isRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// One plain element of a file name: no separator, no NUL, not "." or "..".
bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

} // namespace

SourceFile loadSourceFile(const std::filesystem::path& path) {
    SourceFile source;
    source.path = path;
    source.data = readFile(path);
    for (int layer = 0; layer < kMaxPackingLayers; ++layer) {
        if (!ancient::Decompressor::detect(source.data)) {
            break;
        }
        try {
            ancient::Decompressor decompressor(source.data, true, true);
            // The unpacker trusts a gzip trailer's size: a few dozen bytes could claim gigabytes.
            if (decompressor.getRawSize().value_or(0) > kMaxUnpackedSize) {
                break;
            }
            std::vector<std::uint8_t> unpacked = decompressor.decompress(true);
            source.packers.push_back(decompressor.getName());
            source.data = std::move(unpacked);
        } catch (const ancient::Error&) {
            break; // looked packed but is not: the bytes stay as they were
        }
    }
    return source;
}

std::filesystem::path findIgnoringCase(const std::filesystem::path& folder, std::string_view name) {
    if (!isPlainFileName(name)) {
        return {};
    }
    const std::filesystem::path exact = folder / std::filesystem::path(std::string(name));
    if (isRegularFile(exact)) {
        return exact;
    }
    const std::string wanted = asciiLower(name);
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (const std::filesystem::directory_iterator end; !error && entries != end; entries.increment(error)) {
        const std::filesystem::directory_entry& entry = *entries;
        std::error_code typeError;
        if (entry.is_regular_file(typeError) && asciiLower(entry.path().filename().string()) == wanted) {
            return entry.path();
        }
    }
    return {};
}

} // namespace qz
