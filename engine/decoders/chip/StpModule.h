#pragma once

#include "decoders/chip/ZxSong.h"

#include <cstdint>
#include <vector>

namespace qz::zx {

// Sound Tracker Pro compiled modules (STP), as the editor saved them or after its player linked them
// to their load address. They carry no magic: isStp checks the layout of the header's tables;
// readStp plays the module through and throws a DecoderError for a broken one.
bool isStp(const std::vector<std::uint8_t>& bytes);
Song readStp(const std::vector<std::uint8_t>& bytes);

} // namespace qz::zx
