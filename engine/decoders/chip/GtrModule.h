#pragma once

#include "decoders/chip/ZxSong.h"

#include <cstdint>
#include <vector>

namespace qz::zx {

// Global Tracker modules (GTR). Their tables hold the addresses the module was saved at, which the
// header gives; isGtr checks the header and its positions; readGtr plays the module through and
// throws a DecoderError for a broken one.
bool isGtr(const std::vector<std::uint8_t>& bytes);
Song readGtr(const std::vector<std::uint8_t>& bytes);

} // namespace qz::zx
