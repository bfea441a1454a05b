#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <utility>

namespace qz {

// An open file descriptor, closed with its owner.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        FileDescriptor previous(std::move(*this));
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    int get() const { return fd_; }

    // The regular file at path opened for reading, with its size; not open (get() below 0) for
    // anything else. Non-blocking, so that a FIFO cannot hang the caller before it is refused.
    static FileDescriptor openRegular(const std::filesystem::path& path, std::uint64_t& size) {
        FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        struct stat status {};
        if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
            return FileDescriptor();
        }
        size = static_cast<std::uint64_t>(status.st_size);
        return file;
    }

private:
    int fd_;
};

} // namespace qz
