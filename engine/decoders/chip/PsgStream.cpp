#include "decoders/chip/PsgStream.h"

#include "core/Decoder.h"

#include <cstring>

namespace qz::zx {
namespace {

constexpr std::size_t kHeaderSize = 16;
constexpr std::uint8_t kEndOfInterrupt = 0xFF;
constexpr std::uint8_t kSkipInterrupts = 0xFE; // followed by a count of four interrupts each

} // namespace

bool isPsg(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "PSG\x1A", 4) == 0;
}

Song readPsg(const std::vector<std::uint8_t>& bytes) {
    Song song;
    song.format = "PSG";
    song.tracked = false;
    ChipFrame chip;
    bool pending = false; // writes since the last end of interrupt
    const auto endInterrupts = [&](std::size_t count) {
        for (std::size_t i = 0; i < count && song.frames.size() < kMaxPassTicks; ++i) {
            song.frames.push_back(chip);
            chip.shapeWritten = false;
        }
        pending = false;
    };
    for (std::size_t at = kHeaderSize; at < bytes.size() && song.frames.size() < kMaxPassTicks;) {
        const std::uint8_t command = bytes[at++];
        if (command == kEndOfInterrupt) {
            endInterrupts(1);
        } else if (command == kSkipInterrupts && at < bytes.size()) {
            endInterrupts(4 * std::size_t{bytes[at++]});
        } else if (command < 16 && at < bytes.size()) {
            const std::uint8_t value = bytes[at++];
            if (command == 13) {
                chip.shapeWritten = true;
            }
            if (command < chip.regs.size()) {
                chip.regs[command] = value;
            }
            pending = true;
        } else {
            break; // 0xFD ends the music; anything else we cannot read ends it too
        }
    }
    if (pending) {
        endInterrupts(1);
    }
    if (song.frames.empty()) {
        throw DecoderError("il file PSG non contiene nessun interrupt");
    }
    song.firstPass = song.frames.size();
    return song;
}

} // namespace qz::zx
