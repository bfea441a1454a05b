#include "core/SourceFile.h"

#include "core/FileDescriptor.h"
#include "core/Text.h"

#include <ancient/ancient.hpp>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace qz {
namespace {

constexpr int kMaxPackingLayers = 4;
// Deflate makes at most 1032 bytes of each byte it reads.
constexpr std::uint64_t kDeflateMaxRatio = 1032;

enum class Beyond { ReadTheStart, Refuse };

// At most `limit` bytes from the start of the file; `unread` tells what is left of it. A larger file
// is refused before anything is read when asked.
SourceFile readSource(const std::filesystem::path& path, std::uint64_t limit, Beyond beyond) {
    std::uint64_t size = 0;
    const FileDescriptor file = FileDescriptor::openRegular(path, size);
    if (file.get() < 0) {
        throw std::runtime_error("impossibile aprire " + path.string());
    }
    if (size > limit && beyond == Beyond::Refuse) {
        throw std::runtime_error(tooLargeToLoad() + ": " + path.string());
    }
    SourceFile source;
    source.path = path;
    source.data.resize(static_cast<std::size_t>(std::min(size, limit)));
    source.unread = size - source.data.size();
    std::size_t done = 0;
    while (done < source.data.size()) {
        const ssize_t got = ::read(file.get(), source.data.data() + done, source.data.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            throw std::runtime_error("errore di lettura su " + path.string());
        }
        done += static_cast<std::size_t>(got);
    }
    return source;
}

void unpack(SourceFile& source) {
    for (int layer = 0; layer < kMaxPackingLayers; ++layer) {
        if (!ancient::Decompressor::detect(source.data)) {
            break;
        }
        try {
            ancient::Decompressor decompressor(source.data, true, true);
            // The unpacker trusts a gzip trailer's size and sets that much memory aside before it finds
            // the stream too short: a few dozen bytes could claim gigabytes, or cost seconds and
            // hundreds of megabytes for a size deflate could never reach from them.
            const std::uint64_t claimed = decompressor.getRawSize().value_or(0);
            const bool deflate = decompressor.getName().find("Deflate") != std::string::npos;
            if (deflate && claimed / kDeflateMaxRatio > source.data.size()) {
                break;
            }
            // Left packed, it would reach backends that unpack it again themselves, without a bound.
            if (claimed > kMaxUnpackedSize) {
                throw std::runtime_error(tooLargeToUnpack());
            }
            std::vector<std::uint8_t> unpacked = decompressor.decompress(true);
            source.packers.push_back(decompressor.getName());
            source.data = std::move(unpacked);
        } catch (const ancient::Error&) {
            break; // looked packed but is not: the bytes stay as they were
        }
    }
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

std::string tooLargeToLoad() {
    return "file troppo grande da leggere in memoria (oltre 256 MiB)";
}

std::string tooLargeToUnpack() {
    return "file compresso che si espande oltre 256 MiB";
}

SourceFile probeSourceFile(const std::filesystem::path& path) {
    SourceFile source = readProbeBytes(path);
    unpackProbeBytes(source);
    return source;
}

SourceFile readProbeBytes(const std::filesystem::path& path) {
    SourceFile source = readSource(path, kProbeBytes, Beyond::ReadTheStart);
    // Packed data is unpacked before any backend looks at it, and unpacking needs all of it.
    if (!source.complete() && source.size() <= kMaxUnpackedSize && ancient::Decompressor::detect(source.data)) {
        source = readSource(path, kMaxUnpackedSize, Beyond::ReadTheStart);
    }
    return source;
}

void unpackProbeBytes(SourceFile& source) {
    if (source.complete()) {
        unpack(source);
    }
}

SourceFile loadSourceFile(const std::filesystem::path& path) {
    SourceFile source = readSource(path, kMaxUnpackedSize, Beyond::Refuse);
    unpack(source);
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
    // A song opened by a bare file name has an empty folder, which stands for the current one.
    std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
    for (const std::filesystem::directory_iterator end; !error && entries != end; entries.increment(error)) {
        const std::filesystem::directory_entry& entry = *entries;
        std::error_code typeError;
        if (entry.is_regular_file(typeError) && asciiLower(entry.path().filename().string()) == wanted) {
            return folder / entry.path().filename();
        }
    }
    return {};
}

} // namespace qz
