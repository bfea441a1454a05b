#pragma once

#include "decoders/chip/ZxSong.h"

#include <cstdint>
#include <vector>

namespace qz::zx {

// AYC files: Amstrad CPC register dumps, one compressed stream for each of the 14 AY registers,
// played at 50 Hz on the CPC's 1 MHz chip. They carry no magic: isAyc checks the header's buffer
// sizes and stream offsets; readAyc unpacks the streams and throws a DecoderError for a broken one.
bool isAyc(const std::vector<std::uint8_t>& bytes);
Song readAyc(const std::vector<std::uint8_t>& bytes);

} // namespace qz::zx
