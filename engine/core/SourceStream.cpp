#include "core/SourceStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qz {

SourceStream::SourceStream(const SourceFile& source) {
    if (source.complete()) {
        bytes = source.data;
        size_ = bytes.size();
        return;
    }
    file = FileDescriptor::openRegular(source.path, size_);
    if (file.get() < 0) {
        throw std::runtime_error("impossibile aprire " + source.path.string());
    }
}

bool SourceStream::seek(std::uint64_t offset) {
    if (offset > size_) {
        return false;
    }
    position_ = offset;
    return true;
}

std::uint64_t SourceStream::read(void* out, std::uint64_t count) {
    count = std::min(count, size_ - position_);
    if (file.get() < 0) {
        if (count > 0) {
            std::memcpy(out, bytes.data() + position_, count);
        }
        position_ += count;
        return count;
    }
    auto* into = static_cast<std::uint8_t*>(out);
    std::uint64_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(file.get(), into + done, count - done, static_cast<off_t>(position_ + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::uint64_t>(got);
    }
    position_ += done;
    return done;
}

} // namespace qz
