#pragma once

#include "decoders/chip/ZxSong.h"

#include <cstdint>
#include <vector>

namespace qz::zx {

// Pro Tracker 3 and Vortex Tracker II modules, alone or as a TurboSound pair for two chips (two
// modules followed by their "02TS" footer). isPt3 looks at the headers only; readPt3 plays the
// module through and throws a DecoderError for a broken one.
bool isPt3(const std::vector<std::uint8_t>& bytes);
Song readPt3(const std::vector<std::uint8_t>& bytes);

} // namespace qz::zx
