#pragma once

#include "decoders/chip/ZxSong.h"

#include <cstdint>
#include <vector>

namespace qz::zx {

// Pro Sound Maker's compiled modules (PSM). isPsm checks that the header's four tables lie in order
// and that the position list ends where the samples start; readPsm plays the module through and
// throws a DecoderError for a broken one.
bool isPsm(const std::vector<std::uint8_t>& bytes);
Song readPsm(const std::vector<std::uint8_t>& bytes);

} // namespace qz::zx
