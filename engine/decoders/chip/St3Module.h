#pragma once

#include "decoders/chip/ZxSong.h"

#include <cstdint>
#include <vector>

namespace qz::zx {

// Sound Tracker modules recompiled for KSA's faster player (ST3): the compiled module's tables
// behind lists of offsets, samples of 4-byte lines, the channel streams unchanged. They carry no
// magic: isSt3 checks the order and the offsets of the tables; readSt3 plays the module on Sound
// Tracker's player, working the channels from C to A as KSA's does, and throws a DecoderError for a
// broken one.
bool isSt3(const std::vector<std::uint8_t>& bytes);
Song readSt3(const std::vector<std::uint8_t>& bytes);

} // namespace qz::zx
