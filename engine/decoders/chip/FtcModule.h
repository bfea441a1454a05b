#pragma once

#include "decoders/chip/ZxSong.h"

#include <cstdint>
#include <vector>

namespace qz::zx {

// Fast Tracker modules (FTC). Their sample, ornament and pattern tables hold the addresses the
// module was saved at; isFtc finds that address from the pattern table and checks that the tables
// lead inside the file; readFtc plays the module through and throws a DecoderError for a broken one.
bool isFtc(const std::vector<std::uint8_t>& bytes);
Song readFtc(const std::vector<std::uint8_t>& bytes);

} // namespace qz::zx
