#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qz::chips {

// The sixteen PCM voices of Capcom's QSound chip, one stereo sample per tick at 24038 Hz: each plays
// signed 8-bit samples from the sample ROM at its own pitch, loops at its end, and has a volume and a
// pan. The chip's DSP effects (echo, the Q1 positional filters) and its three ADPCM voices are not
// made: every voice reaches the output dry, panned between the two sides.
class QsoundVoices {
public:
    static constexpr int kVoices = 16;
    static constexpr std::uint64_t kSampleSpace = 0x1000000; // 24 address bits

    // The sample ROM is borrowed and must outlive the voices; bytes beyond it read as silence.
    explicit QsoundVoices(const std::vector<std::uint8_t>& sampleRom);

    // Every voice silent at the start of its sample ROM; the mute mask stays.
    void reset() { voices = {}; }
    // A write to one of the chip's registers, as the sound CPU makes it.
    void write(std::uint8_t reg, std::uint16_t value);
    // Bit n set: voice n stays silent. The voices still run, so unmuting one resumes it in step.
    void setMuted(std::uint16_t mask) { muted = mask; }
    // Advances every voice by one tick and writes the mixed left and right samples.
    void tick(std::int16_t& left, std::int16_t& right);

private:
    struct Voice {
        std::uint16_t bank = 0;    // bits 16-23 of the sample address
        std::uint16_t address = 0; // the sample playing now
        std::uint16_t phase = 0;   // the fraction of the address, 16 bits
        std::uint16_t rate = 0;    // 4.12 fixed point: 0x1000 plays one sample per tick
        std::uint16_t loop = 0;    // how far back the end jumps
        std::uint16_t end = 0;
        std::int16_t volume = 0;
        int pan = 0; // -16 (left) to 16 (right)
    };

    const std::vector<std::uint8_t>& rom;
    std::array<Voice, kVoices> voices{};
    std::uint16_t muted = 0;
};

} // namespace qz::chips
