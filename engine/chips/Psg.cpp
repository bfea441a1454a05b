#include "Psg.h"

#include <cmath>
#include <stdexcept>

namespace qz::chips {
namespace {

constexpr std::uint64_t kOne = std::uint64_t{1} << 32;
constexpr float kVoiceGain = 1.0f / 3.0f;

// What each register keeps of a written value.
constexpr std::array<std::uint8_t, 16> kRegisterBits = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
                                                        0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};

// Both curves fall logarithmically from full level to silence at index 0: the YM2149 by 1.5 dB for
// each of its 32 steps, the AY-3-8910 by 3 dB for each of its 16. Fixed volumes thus sound the same
// on both chips.
std::array<float, 32> makeLevels(Psg::Model model) {
    std::array<float, 32> levels{};
    for (int index = 1; index < 32; ++index) {
        const int volume = index / 2;
        if (model == Psg::Model::Ym2149) {
            levels[static_cast<std::size_t>(index)] = static_cast<float>(std::pow(10.0, -1.5 * (31 - index) / 20.0));
        } else if (volume > 0) {
            levels[static_cast<std::size_t>(index)] = static_cast<float>(std::pow(10.0, -3.0 * (15 - volume) / 20.0));
        }
    }
    return levels;
}

const std::array<float, 32>& levelsOf(Psg::Model model) {
    static const std::array<float, 32> ay = makeLevels(Psg::Model::Ay8910);
    static const std::array<float, 32> ym = makeLevels(Psg::Model::Ym2149);
    return model == Psg::Model::Ym2149 ? ym : ay;
}

} // namespace

Psg::Psg(Model model, double clock, double rate)
    : model_(model), clock_(clock), rate_(rate), levels_(&levelsOf(model)) {
    const double steps = clock / 8.0 / rate;
    if (!(clock > 0.0) || !(rate > 0.0) || !(steps * static_cast<double>(kOne) >= 1.0) || !(steps < 2147483648.0)) {
        throw std::invalid_argument("PSG clock or rate out of range");
    }
    stepsPerFrame_ = static_cast<std::uint64_t>(std::llround(steps * static_cast<double>(kOne)));
    reset();
}

void Psg::reset() {
    regs_ = {};
    toneCount_ = {};
    toneBit_ = {};
    noiseCount_ = 0;
    noiseShift_ = 1;
    envelopeCount_ = 0;
    envelopeStep_ = 0;
    envelopeRising_ = false;
    envelopeHeld_ = true;
    envelopeIndex_ = 0;
    phase_ = 0;
    updateOutput();
}

void Psg::write(int reg, std::uint8_t value) {
    if (reg < 0 || reg > 15) {
        return;
    }
    regs_[static_cast<std::size_t>(reg)] = value & kRegisterBits[static_cast<std::size_t>(reg)];
    if (reg == 13) {
        restartEnvelope();
    }
    updateOutput();
}

std::uint8_t Psg::read(int reg) const {
    return reg < 0 || reg > 15 ? 0 : regs_[static_cast<std::size_t>(reg)];
}

void Psg::setMuted(std::uint32_t mask) {
    muted_ = mask;
    updateOutput();
}

void Psg::setPan(int voice, float left, float right) {
    if (voice < 0 || voice >= kVoices) {
        return;
    }
    panLeft_[static_cast<std::size_t>(voice)] = left;
    panRight_[static_cast<std::size_t>(voice)] = right;
    updateOutput();
}

float Psg::level(Model model, int index) {
    return index < 0 || index > 31 ? 0.0f : levelsOf(model)[static_cast<std::size_t>(index)];
}

void Psg::render(float* out, std::uint64_t frames) {
    const double scale = 1.0 / static_cast<double>(stepsPerFrame_);
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        std::uint64_t remaining = stepsPerFrame_;
        double left = 0.0;
        double right = 0.0;
        while (remaining >= kOne - phase_) {
            const auto weight = static_cast<double>(kOne - phase_);
            left += left_ * weight;
            right += right_ * weight;
            remaining -= kOne - phase_;
            phase_ = 0;
            step();
        }
        left += left_ * static_cast<double>(remaining);
        right += right_ * static_cast<double>(remaining);
        phase_ += remaining;
        out[2 * frame] = static_cast<float>(left * scale);
        out[2 * frame + 1] = static_cast<float>(right * scale);
    }
}

// One step of 8 input clocks. A square wave toggles after as many steps as its period, so it
// sounds at clock / (16 × period); the noise shifts every 2 × period steps; the envelope moves one
// of its 32 steps every period steps, a whole ramp taking 256 × period clocks. A period of 0 acts
// as 1.
void Psg::step() {
    for (std::size_t voice = 0; voice < kVoices; ++voice) {
        const std::uint32_t period = regs_[2 * voice] | (regs_[2 * voice + 1] << 8);
        if (++toneCount_[voice] >= (period == 0 ? 1u : period)) {
            toneCount_[voice] = 0;
            toneBit_[voice] ^= 1;
        }
    }
    const std::uint32_t noisePeriod = regs_[6] == 0 ? 1u : regs_[6];
    if (++noiseCount_ >= 2 * noisePeriod) {
        noiseCount_ = 0;
        // 17 bits, taps at bits 0 and 3.
        const std::uint32_t feedback = (noiseShift_ ^ (noiseShift_ >> 3)) & 1;
        noiseShift_ = (noiseShift_ >> 1) | (feedback << 16);
    }
    const std::uint32_t envelopePeriod = regs_[11] | (regs_[12] << 8);
    if (++envelopeCount_ >= (envelopePeriod == 0 ? 1u : envelopePeriod)) {
        envelopeCount_ = 0;
        stepEnvelope();
    }
    updateOutput();
}

void Psg::restartEnvelope() {
    envelopeCount_ = 0;
    envelopeStep_ = 0;
    envelopeRising_ = (regs_[13] & 0x04) != 0;
    envelopeHeld_ = false;
    envelopeIndex_ = envelopeRising_ ? 0 : 31;
}

// Shape bits: 8 continue, 4 attack (start rising), 2 alternate, 1 hold.
void Psg::stepEnvelope() {
    if (envelopeHeld_) {
        return;
    }
    if (++envelopeStep_ > 31) {
        const std::uint8_t shape = regs_[13];
        if ((shape & 0x08) == 0) {
            envelopeHeld_ = true;
            envelopeIndex_ = 0;
            return;
        }
        if ((shape & 0x01) != 0) {
            envelopeHeld_ = true;
            envelopeIndex_ = envelopeRising_ != ((shape & 0x02) != 0) ? 31 : 0;
            return;
        }
        if ((shape & 0x02) != 0) {
            envelopeRising_ = !envelopeRising_;
        }
        envelopeStep_ = 0;
    }
    envelopeIndex_ = envelopeRising_ ? envelopeStep_ : 31 - envelopeStep_;
}

void Psg::updateOutput() {
    float left = 0.0f;
    float right = 0.0f;
    const std::uint8_t mixer = regs_[7];
    for (std::size_t voice = 0; voice < kVoices; ++voice) {
        if ((muted_ >> voice) & 1) {
            continue;
        }
        const bool tone = toneBit_[voice] != 0 || ((mixer >> voice) & 1) != 0;
        const bool noise = (noiseShift_ & 1) != 0 || ((mixer >> (voice + 3)) & 1) != 0;
        if (!tone || !noise) {
            continue;
        }
        const std::uint8_t amplitude = regs_[8 + voice];
        const int index = (amplitude & 0x10) != 0 ? envelopeIndex_ : 2 * (amplitude & 0x0F) + 1;
        const float value = (*levels_)[static_cast<std::size_t>(index)] * kVoiceGain;
        left += value * panLeft_[voice];
        right += value * panRight_[voice];
    }
    left_ = left;
    right_ = right;
}

} // namespace qz::chips
