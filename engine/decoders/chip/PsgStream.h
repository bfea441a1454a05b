#pragma once

#include "decoders/chip/ZxSong.h"

#include <cstdint>
#include <vector>

namespace qz::zx {

// PSG files: the AY register writes of a ZX Spectrum emulator, interrupt by interrupt. isPsg looks
// at the magic only; readPsg takes the writes (an unknown command ends the stream, as does a
// stream longer than kMaxPassTicks) and throws a DecoderError when no interrupt is left.
bool isPsg(const std::vector<std::uint8_t>& bytes);
Song readPsg(const std::vector<std::uint8_t>& bytes);

} // namespace qz::zx
