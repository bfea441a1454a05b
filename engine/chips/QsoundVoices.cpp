#include "QsoundVoices.h"

#include <algorithm>
#include <cmath>

namespace qz::chips {
namespace {

constexpr int kPanSteps = 33;
constexpr int kGainBits = 14;

// Equal power across the pan range, so a voice keeps its loudness as it moves.
struct PanTable {
    std::array<std::int32_t, kPanSteps> left{};
    std::array<std::int32_t, kPanSteps> right{};

    PanTable() {
        for (int i = 0; i < kPanSteps; ++i) {
            const double angle = (M_PI / 2) * i / (kPanSteps - 1);
            left[static_cast<std::size_t>(i)] =
                static_cast<std::int32_t>(std::lround(std::cos(angle) * (1 << kGainBits)));
            right[static_cast<std::size_t>(i)] =
                static_cast<std::int32_t>(std::lround(std::sin(angle) * (1 << kGainBits)));
        }
    }
};

const PanTable kPan;

// Pan registers hold -16 to 16 around 0x120 (with the positional effect) or 0x150 (without).
int panOf(std::uint16_t value) {
    const int centre = (value & 0x40) != 0 ? 0x10 : 0x20;
    return std::clamp(static_cast<int>(value & 0x3F) - centre, -16, 16);
}

} // namespace

QsoundVoices::QsoundVoices(const std::vector<std::uint8_t>& sampleRom) : rom(sampleRom) {}

void QsoundVoices::write(std::uint8_t reg, std::uint16_t value) {
    if (reg >= 0x80) {
        if (reg < 0x80 + kVoices) {
            voices[reg - 0x80u].pan = panOf(value);
        }
        return; // the DSP's effect and ADPCM registers
    }
    const int index = reg >> 3;
    Voice& voice = voices[static_cast<std::size_t>(index)];
    switch (reg & 7) {
    case 0: // each voice's block starts with the bank of the voice after it
        voices[static_cast<std::size_t>((index + 1) % kVoices)].bank = value;
        break;
    case 1:
        voice.address = value;
        break;
    case 2:
        voice.rate = value;
        break;
    case 3:
        voice.phase = value;
        break;
    case 4:
        voice.loop = value;
        break;
    case 5:
        voice.end = value;
        break;
    case 6:
        voice.volume = static_cast<std::int16_t>(value);
        break;
    default:
        break;
    }
}

void QsoundVoices::tick(std::int16_t& left, std::int16_t& right) {
    std::int64_t sumLeft = 0;
    std::int64_t sumRight = 0;
    for (std::size_t i = 0; i < voices.size(); ++i) {
        Voice& voice = voices[i];
        const std::uint64_t at = std::uint64_t{voice.bank & 0xFFu} << 16 | voice.address;
        const auto sample = static_cast<std::int8_t>(at < rom.size() ? rom[at] : 0);
        // Volume 0x2000 gives a voice the full range.
        const std::int32_t output = (sample * 256 * voice.volume) >> 13;
        if ((muted >> i & 1) == 0) {
            const auto pan = static_cast<std::size_t>(voice.pan + 16);
            sumLeft += (std::int64_t{output} * kPan.left[pan]) >> kGainBits;
            sumRight += (std::int64_t{output} * kPan.right[pan]) >> kGainBits;
        }

        // The address and its fraction move as one 32-bit position; the bank never changes.
        std::uint32_t position = (std::uint32_t{voice.address} << 16 | voice.phase) + (std::uint32_t{voice.rate} << 4);
        if ((position >> 16) >= voice.end) {
            position -= std::uint32_t{voice.loop} << 16;
        }
        voice.address = static_cast<std::uint16_t>(position >> 16);
        voice.phase = static_cast<std::uint16_t>(position);
    }
    left = static_cast<std::int16_t>(std::clamp<std::int64_t>(sumLeft, -32768, 32767));
    right = static_cast<std::int16_t>(std::clamp<std::int64_t>(sumRight, -32768, 32767));
}

} // namespace qz::chips
