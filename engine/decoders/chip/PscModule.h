#pragma once

#include "decoders/chip/ZxSong.h"

#include <cstdint>
#include <vector>

namespace qz::zx {

// Pro Sound Creator modules (PSC). isPsc checks the header and the tables it points at; readPsc
// plays the module through and throws a DecoderError for a broken one.
bool isPsc(const std::vector<std::uint8_t>& bytes);
Song readPsc(const std::vector<std::uint8_t>& bytes);

} // namespace qz::zx
