/*
 * Walks the top-level chunks of a RIFF file by their little-endian sizes until an id matches.
 */
#include "core/RiffChunk.h"

#include <cstring>

namespace qz {

std::optional<RiffChunk> findRiffChunk(std::span<const std::uint8_t> file, std::string_view id) {
    std::uint64_t offset = 12;
    while (offset + 8 <= file.size()) {
        const std::uint8_t* header = file.data() + offset;
        const std::uint64_t size =
            header[4] | (header[5] << 8) | (header[6] << 16) | (static_cast<std::uint32_t>(header[7]) << 24);
        if (std::memcmp(header, id.data(), 4) == 0) {
            return RiffChunk{offset, size};
        }
        // Chunk data is padded to an even length: a size of 5 advances 8 + 5 + 1 = 14 bytes.
        offset += 8 + size + (size & 1);
    }
    return std::nullopt;
}

} // namespace qz
