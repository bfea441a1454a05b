#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qz::chips {

// The YM2608's rhythm section: six drums (bass drum, snare, top cymbal, hi-hat, tom, rim shot)
// played as 4-bit ADPCM from the chip's 8 KiB ROM at a third of the FM rate. Without the ROM the
// drums key on and stay silent. Registers 0x10 to 0x1D of port 0.
class OpnaRhythm {
public:
    static constexpr std::size_t kRomSize = 8192;
    static constexpr int kDrums = 6;

    // rom: the chip's ROM image, or empty; any other size is taken as no ROM.
    explicit OpnaRhythm(std::span<const std::uint8_t> rom);

    bool hasRom() const { return !rom_.empty(); }
    void reset();
    void write(int reg, std::uint8_t value);
    // One FM sample; adds the drums to left and right, in the FM channels' 14-bit scale.
    void step(std::int32_t& left, std::int32_t& right);

private:
    struct Drum {
        std::uint32_t position = 0; // nibble
        std::uint32_t end = 0;      // nibble after the last
        std::int32_t accumulator = 0;
        std::int32_t stepIndex = 0;
        bool playing = false;
        std::uint8_t control = 0; // left, right and level
    };

    void decode(Drum& drum);

    std::vector<std::uint8_t> rom_;
    std::array<Drum, kDrums> drums_{};
    std::uint8_t totalLevel_ = 0;
    int divider_ = 0;
};

} // namespace qz::chips
