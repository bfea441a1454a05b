#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qz {

// True when the bytes begin with "ICE!", the mark of Pack-Ice 2.3 and later.
bool isIcePacked(const std::vector<std::uint8_t>& bytes);

// Unpacks data packed by Pack-Ice 2.3 and later ("ICE!": a header with both sizes, then a stream
// read backwards from its end, of literal runs and back-references). None when the stream is cut,
// inconsistent, unpacks to more than limit bytes, or carries the packer's picture mode. Keeps no
// state; any thread.
std::optional<std::vector<std::uint8_t>> unpackIce(const std::vector<std::uint8_t>& packed, std::uint32_t limit);

} // namespace qz
