#include "Opm.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qz::chips {
namespace {

constexpr double kTuningClock = 3579545.0;
// Registers list the operators M1, M2, C1, C2, which the algorithms number 1, 3, 2, 4.
constexpr std::array<int, 4> kSlotOperator = {0, 2, 1, 3};
// DT2 raises an operator by 0, 600, 781 or 950 cents, in key-fraction steps of 1/64 semitone.
constexpr std::array<int, 4> kDt2Fractions = {0, 384, 500, 608};
constexpr std::array<double, 8> kPmCents = {0, 5, 10, 20, 50, 100, 400, 700};

// A note code's semitone above C#: the codes skip every fourth value, and the unused ones sound as
// the next note.
int semitone(int note) {
    return note - note / 4;
}

} // namespace

Opm::Opm(double clock) : clock_(clock), rate_(clock / 64.0), fm_(kChannels) {
    if (!(clock > 0.0) || !std::isfinite(clock)) {
        throw std::invalid_argument("OPM clock out of range");
    }
    reset();
}

void Opm::reset() {
    fm_.reset();
    for (int c = 0; c < kChannels; ++c) {
        fm_.channel(c).left = false;
        fm_.channel(c).right = false;
    }
    timers_.reset();
    keyCode_ = {};
    keyFraction_ = {};
    pms_ = {};
    ams_ = {};
    dt2_ = {};
    keys_ = {};
    csm_ = false;
    csmKeyed_ = false;
    lfoFrequency_ = 0;
    amDepth_ = 0;
    pmDepth_ = 0;
    waveform_ = 0;
    lfoPhase_ = 0.0;
    lfoSegment_ = -1;
    lfoAm_ = 0.0;
    lfoPm_ = 0.0;
    lfoRandom_ = 1;
    noiseOn_ = false;
    noiseFrequency_ = 0;
    noiseShift_ = 1;
    noisePhase_ = 0;
    for (int c = 0; c < kChannels; ++c) {
        updatePitch(c);
    }
}

double Opm::noteFrequency(int kc, int kf) const {
    const int octave = (kc >> 4) & 7;
    const int fraction = semitone(kc & 15) * 64 + (kf & 63);
    return 440.0 * clock_ / kTuningClock * std::exp2(octave - 4 + (fraction - 8 * 64) / 768.0);
}

void Opm::write(int reg, std::uint8_t value) {
    if (reg < 0 || reg > 0xFF) {
        return;
    }
    if (reg >= 0x40) {
        writeOperator(reg, value);
        return;
    }
    if (reg >= 0x20) {
        const int c = reg & 7;
        const auto index = static_cast<std::size_t>(c);
        FmEngine::Channel& channel = fm_.channel(c);
        switch (reg & 0x38) {
        case 0x20:
            channel.right = (value & 0x80) != 0;
            channel.left = (value & 0x40) != 0;
            channel.feedback = (value >> 3) & 7;
            channel.algorithm = value & 7;
            break;
        case 0x28:
            keyCode_[index] = value & 0x7F;
            updatePitch(c);
            break;
        case 0x30:
            keyFraction_[index] = value >> 2;
            updatePitch(c);
            break;
        default: // 0x38
            pms_[index] = (value >> 4) & 7;
            ams_[index] = value & 3;
            lfoSegment_ = -1;
            updatePitch(c);
            break;
        }
        return;
    }
    switch (reg) {
    case 0x01:
        if ((value & 0x02) != 0) {
            lfoPhase_ = 0.0;
            lfoSegment_ = -1;
        }
        break;
    case 0x08:
        keyOn(value);
        break;
    case 0x0F:
        noiseOn_ = (value & 0x80) != 0;
        noiseFrequency_ = value & 0x1F;
        break;
    case 0x10:
        timers_.setA((value << 2) | (timers_.valueA() & 3));
        break;
    case 0x11:
        timers_.setA((timers_.valueA() & ~3u) | (value & 3));
        break;
    case 0x12:
        timers_.setB(value);
        break;
    case 0x14:
        csm_ = (value & 0x80) != 0;
        timers_.control((value & 0x01) != 0, (value & 0x02) != 0, (value & 0x04) != 0, (value & 0x08) != 0,
                        (value & 0x10) != 0, (value & 0x20) != 0);
        break;
    case 0x18:
        lfoFrequency_ = value;
        break;
    case 0x19:
        if ((value & 0x80) != 0) {
            pmDepth_ = value & 0x7F;
        } else {
            amDepth_ = value & 0x7F;
        }
        lfoSegment_ = -1;
        break;
    case 0x1B:
        waveform_ = value & 3;
        lfoSegment_ = -1;
        break;
    default:
        break;
    }
}

void Opm::writeOperator(int reg, std::uint8_t value) {
    const int c = reg & 7;
    const auto n = static_cast<std::size_t>(kSlotOperator[static_cast<std::size_t>((reg >> 3) & 3)]);
    FmEngine::Operator& op = fm_.channel(c).ops[n];
    if ((reg & 0xE0) == 0xC0) {
        dt2_[static_cast<std::size_t>(c)][n] = value >> 6;
        updatePitch(c);
    }
    FmEngine::writeOperator(op, static_cast<FmEngine::OperatorRegister>((reg >> 5) - 2), value);
}

// Bits 3 to 6 key M1, C1, M2 and C2, that is operators 1 to 4.
void Opm::keyOn(std::uint8_t value) {
    const int c = value & 7;
    keys_[static_cast<std::size_t>(c)] = (value >> 3) & 0x0F;
    for (std::size_t n = 0; n < FmEngine::kOperators; ++n) {
        FmEngine::setKey(fm_.channel(c).ops[n], ((value >> (3 + n)) & 1) != 0 || csmKeyed_);
    }
}

void Opm::updatePitch(int c) {
    const auto index = static_cast<std::size_t>(c);
    double vibrato = 0.0; // in key-fraction steps
    if (pms_[index] != 0) {
        vibrato = kPmCents[pms_[index]] * 0.64 * (pmDepth_ / 127.0) * lfoPm_;
    }
    const int kc = keyCode_[index];
    const double base = noteFrequency(kc, keyFraction_[index]) * 4294967296.0 / rate_;
    FmEngine::Channel& channel = fm_.channel(c);
    for (std::size_t n = 0; n < FmEngine::kOperators; ++n) {
        FmEngine::Operator& op = channel.ops[n];
        const double shift = (kDt2Fractions[dt2_[index][n]] + vibrato) / 768.0;
        op.baseIncrement = static_cast<std::uint32_t>(std::min(4294967295.0, base * std::exp2(shift)));
        op.keyCode = static_cast<std::uint8_t>(kc >> 2);
        FmEngine::updateIncrement(op);
    }
}

// The LFO runs from about 0.0008 Hz to about 53 Hz at the tuning clock, 16 settings an octave; its
// outputs move in 256 steps a cycle.
void Opm::stepLfo() {
    const double hertz = 52.9 * clock_ / kTuningClock * std::exp2((lfoFrequency_ - 255) / 16.0);
    lfoPhase_ += hertz / rate_;
    lfoPhase_ -= std::floor(lfoPhase_);
    const int segment = static_cast<int>(lfoPhase_ * 256.0);
    if (segment == lfoSegment_) {
        return;
    }
    if (segment < lfoSegment_) {
        lfoRandom_ = lfoRandom_ * 1103515245u + 12345u;
    }
    lfoSegment_ = segment;
    const double p = segment / 256.0;
    switch (waveform_) {
    case 0: // saw
        lfoAm_ = 1.0 - p;
        lfoPm_ = p < 0.5 ? 2 * p : 2 * p - 2;
        break;
    case 1: // square
        lfoAm_ = p < 0.5 ? 1.0 : 0.0;
        lfoPm_ = p < 0.5 ? 1.0 : -1.0;
        break;
    case 2: // triangle
        lfoAm_ = p < 0.5 ? 1.0 - 2 * p : 2 * p - 1;
        lfoPm_ = p < 0.25 ? 4 * p : p < 0.75 ? 2 - 4 * p : 4 * p - 4;
        break;
    default: // noise
        lfoAm_ = static_cast<double>((lfoRandom_ >> 16) & 0xFF) / 255.0;
        lfoPm_ = lfoAm_ * 2 - 1;
        break;
    }
    const double am = lfoAm_ * (amDepth_ / 127.0) * 255.0;
    for (int c = 0; c < kChannels; ++c) {
        const auto index = static_cast<std::size_t>(c);
        fm_.channel(c).amAttenuation = ams_[index] == 0 ? 0 : static_cast<std::int32_t>(am) << (ams_[index] - 1);
        if (pms_[index] != 0) {
            updatePitch(c);
        }
    }
}

// A 17-bit noise shifted clock / (32 × (32 - NFRQ)) times a second, twice a sample at most.
void Opm::stepNoise() {
    noisePhase_ += (2u << 16) / (32u - noiseFrequency_);
    while (noisePhase_ >= 0x10000) {
        noisePhase_ -= 0x10000;
        const std::uint32_t feedback = (noiseShift_ ^ (noiseShift_ >> 3)) & 1;
        noiseShift_ = (noiseShift_ >> 1) | (feedback << 16);
    }
    fm_.setNoise(noiseOn_, (noiseShift_ & 1) != 0);
}

// In CSM mode each overflow of timer A keys every operator on for one sample.
void Opm::stepCsm(bool overflow) {
    if (csmKeyed_) {
        csmKeyed_ = false;
        for (int c = 0; c < kChannels; ++c) {
            for (std::size_t n = 0; n < FmEngine::kOperators; ++n) {
                FmEngine::setKey(fm_.channel(c).ops[n], ((keys_[static_cast<std::size_t>(c)] >> n) & 1) != 0);
            }
        }
    }
    if (overflow && csm_) {
        csmKeyed_ = true;
        for (int c = 0; c < kChannels; ++c) {
            for (FmEngine::Operator& op : fm_.channel(c).ops) {
                FmEngine::setKey(op, true);
            }
        }
    }
}

void Opm::render(float* out, std::uint64_t frames) {
    constexpr float kScale = 1.0f / 32768.0f;
    for (std::uint64_t i = 0; i < frames; ++i) {
        stepCsm(timers_.step());
        stepLfo();
        stepNoise();
        fm_.step();
        std::int32_t left = 0;
        std::int32_t right = 0;
        for (int c = 0; c < kChannels; ++c) {
            if (((muted_ >> c) & 1) != 0) {
                continue;
            }
            const FmEngine::Channel& channel = fm_.channel(c);
            left += channel.left ? channel.output : 0;
            right += channel.right ? channel.output : 0;
        }
        out[2 * i] = std::clamp(static_cast<float>(left) * kScale, -1.0f, 1.0f);
        out[2 * i + 1] = std::clamp(static_cast<float>(right) * kScale, -1.0f, 1.0f);
    }
}

} // namespace qz::chips
