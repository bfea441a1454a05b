#pragma once

#include "decoders/chip/ZxSong.h"

#include <cstdint>
#include <vector>

namespace qz::zx {

// Sound Tracker's uncompiled modules (ST1): the editor's memory saved as it was, samples, positions,
// ornaments and patterns of fixed size. They carry no magic: isSt1 checks the ranges of those
// tables; readSt1 compiles the module as Sound Tracker's compiler does, plays it on the compiled
// form's player and throws a DecoderError for a broken one.
bool isSt1(const std::vector<std::uint8_t>& bytes);
Song readSt1(const std::vector<std::uint8_t>& bytes);

} // namespace qz::zx
