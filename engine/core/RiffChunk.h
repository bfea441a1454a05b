#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qz {

// A chunk of a RIFF file: where its header starts and the size the header states, which may run
// past the end of a cut file.
struct RiffChunk {
    std::uint64_t offset;
    std::uint64_t size;
};

// The first top-level chunk with this four-letter id after the 12-byte file header, or none.
std::optional<RiffChunk> findRiffChunk(std::span<const std::uint8_t> file, std::string_view id);

} // namespace qz
