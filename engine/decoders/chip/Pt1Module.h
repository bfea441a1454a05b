#pragma once

#include "decoders/chip/ZxSong.h"

#include <cstdint>
#include <vector>

namespace qz::zx {

// Pro Tracker 1 modules. They carry no magic: isPt1 checks that samples, ornaments and positions lie
// where the tracker compiles them; readPt1 plays the module through and throws a DecoderError for a
// broken one.
bool isPt1(const std::vector<std::uint8_t>& bytes);
Song readPt1(const std::vector<std::uint8_t>& bytes);

} // namespace qz::zx
