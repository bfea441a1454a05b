#include "OpnaRhythm.h"

#include <algorithm>
#include <cmath>

namespace qz::chips {
namespace {

// Where each drum lies in the ROM, in bytes, its last byte included.
constexpr std::array<std::array<std::uint32_t, 2>, OpnaRhythm::kDrums> kDrumBytes = {{
    {0x0000, 0x01BF},
    {0x01C0, 0x043F},
    {0x0440, 0x1B7F},
    {0x1B80, 0x1CFF},
    {0x1D00, 0x1F7F},
    {0x1F80, 0x1FFF},
}};

// The step sizes of the chip's ADPCM and how a nibble's magnitude moves through them.
constexpr std::array<std::int16_t, 49> kSteps = {16,  17,  19,  21,  23,  25,   28,   31,   34,   37,  41,  45,  50,
                                                 55,  60,  66,  73,  80,  88,   97,   107,  118,  130, 143, 157, 173,
                                                 190, 209, 230, 253, 279, 307,  337,  371,  408,  449, 494, 544, 598,
                                                 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
constexpr std::array<std::int8_t, 8> kStepMoves = {-1, -1, -1, -1, 2, 5, 7, 9};

// The 0.75 dB steps of the total and the drum's level, as gains.
const std::array<float, 128>& levelGains() {
    static const std::array<float, 128> gains = [] {
        std::array<float, 128> result{};
        for (std::size_t i = 0; i < result.size(); ++i) {
            result[i] = static_cast<float>(std::pow(10.0, -0.75 * static_cast<double>(i) / 20.0));
        }
        return result;
    }();
    return gains;
}

} // namespace

OpnaRhythm::OpnaRhythm(std::span<const std::uint8_t> rom) {
    if (rom.size() == kRomSize) {
        rom_.assign(rom.begin(), rom.end());
    }
    reset();
}

void OpnaRhythm::reset() {
    drums_ = {};
    totalLevel_ = 0;
    divider_ = 0;
}

void OpnaRhythm::write(int reg, std::uint8_t value) {
    if (reg == 0x10) {
        const bool dump = (value & 0x80) != 0;
        for (std::size_t d = 0; d < kDrums; ++d) {
            if (((value >> d) & 1) == 0) {
                continue;
            }
            Drum& drum = drums_[d];
            drum.playing = !dump && hasRom();
            drum.position = kDrumBytes[d][0] * 2;
            drum.end = (kDrumBytes[d][1] + 1) * 2;
            drum.accumulator = 0;
            drum.stepIndex = 0;
        }
    } else if (reg == 0x11) {
        totalLevel_ = value & 0x3F;
    } else if (reg >= 0x18 && reg <= 0x1D) {
        drums_[static_cast<std::size_t>(reg - 0x18)].control = value;
    }
}

void OpnaRhythm::decode(Drum& drum) {
    if (drum.position >= drum.end) {
        drum.playing = false;
        drum.accumulator = 0;
        return;
    }
    const std::uint8_t byte = rom_[drum.position / 2];
    const int nibble = (drum.position & 1) == 0 ? byte >> 4 : byte & 0x0F;
    ++drum.position;
    const int magnitude = nibble & 7;
    const int delta = (2 * magnitude + 1) * kSteps[static_cast<std::size_t>(drum.stepIndex)] / 8;
    drum.accumulator = std::clamp(drum.accumulator + ((nibble & 8) != 0 ? -delta : delta), -2048, 2047);
    drum.stepIndex = std::clamp(drum.stepIndex + kStepMoves[static_cast<std::size_t>(magnitude)], 0, 48);
}

void OpnaRhythm::step(std::int32_t& left, std::int32_t& right) {
    const bool advance = ++divider_ == 3;
    if (advance) {
        divider_ = 0;
    }
    for (Drum& drum : drums_) {
        if (!drum.playing) {
            continue;
        }
        if (advance) {
            decode(drum);
        }
        const auto attenuation = static_cast<std::size_t>((63 - totalLevel_) + (31 - (drum.control & 0x1F)));
        const auto value =
            static_cast<std::int32_t>(static_cast<float>(drum.accumulator * 4) * levelGains()[attenuation]);
        if ((drum.control & 0x80) != 0) {
            left += value;
        }
        if ((drum.control & 0x40) != 0) {
            right += value;
        }
    }
}

} // namespace qz::chips
