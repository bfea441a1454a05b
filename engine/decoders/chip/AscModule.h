#pragma once

#include "decoders/chip/ZxSong.h"

#include <cstdint>
#include <vector>

namespace qz::zx {

// ASC Sound Master modules: version 1 (ASC, with a loop position) and the older version 0 (AS0,
// looping to the start). isAsc checks the header and the tables it points at; readAsc plays the
// module through and throws a DecoderError for a broken one.
bool isAsc(const std::vector<std::uint8_t>& bytes);
Song readAsc(const std::vector<std::uint8_t>& bytes);

} // namespace qz::zx
