#pragma once

#include "decoders/chip/ZxSong.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qz::zx {

// Sound Tracker's compiled modules (STC). They carry no magic: isStc checks that the header's
// tables lie where a compiled module keeps them; readStc plays the module through and throws a
// DecoderError for a broken one.
bool isStc(const std::vector<std::uint8_t>& bytes);
Song readStc(const std::vector<std::uint8_t>& bytes);

// Sound Tracker's compiled tables, into which the other forms of its modules are turned to play on
// its player.
struct StcTables {
    std::uint8_t delay = 1;
    std::vector<std::uint8_t> samples;   // 99 bytes each, led by the sample's number
    std::vector<std::uint8_t> positions; // pattern number, transposition
    std::vector<std::uint8_t> ornaments; // 33 bytes each, led by the ornament's number
    std::vector<std::uint8_t> patterns;  // 7 bytes each: number, its channels' offsets in the streams
};

// Plays `tables` through, reading the channels from `streams`. `format` names the module in the
// song and in the DecoderError of a broken one; `fromChannelC` works the channels from C to A, so
// that channel A's noise wins.
Song playStc(const StcTables& tables, std::span<const std::uint8_t> streams, std::string_view format,
             bool fromChannelC);

} // namespace qz::zx
