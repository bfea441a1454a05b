#pragma once

#include "decoders/chip/ZxSong.h"

#include <cstdint>
#include <vector>

namespace qz::zx {

// Sound Tracker's compiled modules (STC). They carry no magic: isStc checks that the header's
// tables lie where a compiled module keeps them; readStc plays the module through and throws a
// DecoderError for a broken one.
bool isStc(const std::vector<std::uint8_t>& bytes);
Song readStc(const std::vector<std::uint8_t>& bytes);

} // namespace qz::zx
