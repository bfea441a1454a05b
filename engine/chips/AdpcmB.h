#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qz::chips {

// The YM2608's ADPCM-B unit: 256 KiB of sample memory that the CPU fills through the chip, played
// back as Yamaha's 4-bit delta ADPCM at a rate set by DELTA-N, with level and stereo placement.
// Registers 0x00 to 0x10 of port 1.
class AdpcmB {
public:
    static constexpr std::size_t kMemorySize = 256 * 1024;

    AdpcmB();

    void reset();
    void write(int reg, std::uint8_t value);
    // One FM sample; adds the voice to left and right, in the FM channels' 14-bit scale.
    void step(std::int32_t& left, std::int32_t& right);
    bool playing() const { return playing_; }

private:
    std::uint32_t address(std::uint32_t reg) const;
    void startPlayback();
    void decodeNext();

    std::vector<std::uint8_t> memory_;
    std::array<std::uint8_t, 16> regs_{};
    std::uint32_t writeAddress_ = 0;
    bool playing_ = false;
    std::uint32_t position_ = 0; // nibble
    std::uint32_t end_ = 0;      // nibble after the last
    std::uint32_t fraction_ = 0; // 16-bit fraction of the playback step
    std::int32_t accumulator_ = 0;
    std::int32_t previous_ = 0;
    std::int32_t delta_ = 127;
};

} // namespace qz::chips
