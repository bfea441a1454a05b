#pragma once

#include "decoders/chip/ZxSong.h"

#include <cstdint>
#include <vector>

namespace qz::zx {

// Vortex Tracker II's text modules: the sections of one Pro Tracker 3 module, or of two for
// TurboSound, written out as text. isVortexText looks at the first section's name only;
// readVortexText turns the text into the binary module and plays that, and throws a DecoderError
// for text it cannot read.
bool isVortexText(const std::vector<std::uint8_t>& bytes);
Song readVortexText(const std::vector<std::uint8_t>& bytes);

} // namespace qz::zx
