#pragma once

#include "decoders/chip/ZxSong.h"

#include <cstdint>
#include <vector>

namespace qz::zx {

// Pro Tracker 2 modules, also as Pro Tracker 2.4 (Phantom Family) saves them after their player. They
// carry no magic: isPt2 checks the header's tables the way the tracker compiles them; readPt2 plays
// the module through and throws a DecoderError for a broken one.
bool isPt2(const std::vector<std::uint8_t>& bytes);
Song readPt2(const std::vector<std::uint8_t>& bytes);

} // namespace qz::zx
