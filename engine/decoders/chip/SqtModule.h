#pragma once

#include "decoders/chip/ZxSong.h"

#include <cstdint>
#include <vector>

namespace qz::zx {

// SQ-Tracker's compiled modules (SQT). Their tables hold the addresses the compiler placed them at;
// isSqt checks that the header's addresses lie in order and lead to tables inside the file; readSqt
// plays the module through and throws a DecoderError for a broken one.
bool isSqt(const std::vector<std::uint8_t>& bytes);
Song readSqt(const std::vector<std::uint8_t>& bytes);

} // namespace qz::zx
