#pragma once

#include "core/FileDescriptor.h"
#include "core/SourceFile.h"

#include <cstdint>
#include <vector>

namespace qz {

// The bytes of a source for a backend that decodes as it goes: a copy of them when the source is
// whole, else the file itself, read as needed, so that a long recording never sits in memory.
// Not thread-safe; owned by one decoder.
class SourceStream {
public:
    // Throws std::runtime_error ("impossibile aprire ...") when a partial source's file cannot be
    // opened again.
    explicit SourceStream(const SourceFile& source);

    std::uint64_t size() const { return size_; }
    std::uint64_t position() const { return position_; }
    // Moves to offset; false, with nothing moved, past the end.
    bool seek(std::uint64_t offset);
    // Up to count bytes from the position on; fewer at the end or after a read error.
    std::uint64_t read(void* out, std::uint64_t count);

private:
    std::vector<std::uint8_t> bytes;
    FileDescriptor file;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
};

} // namespace qz
