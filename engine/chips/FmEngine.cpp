#include "FmEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qz::chips {
namespace {

constexpr std::int32_t kSsgHalf = 0x200;

struct Tables {
    // -log2 of a quarter sine, 8 fractional bits; and 2^-x for x's fraction, at 13 bits.
    std::array<std::uint16_t, 256> logSine{};
    std::array<std::uint16_t, 256> exponent{};
    Tables() {
        for (std::size_t i = 0; i < 256; ++i) {
            const double angle = (static_cast<double>(i) + 0.5) * std::numbers::pi / 512.0;
            logSine[i] = static_cast<std::uint16_t>(std::lround(-std::log2(std::sin(angle)) * 256.0));
            exponent[i] = static_cast<std::uint16_t>(std::lround(8191.0 * std::exp2(-static_cast<double>(i) / 256.0)));
        }
    }
};

// Built once at load; read on every operator of every sample, so without a guard.
const Tables gTables;

inline std::int32_t sine(std::uint32_t phase, std::int32_t attenuation) {
    std::uint32_t quarter = phase & 0xFF;
    if ((phase & 0x100) != 0) {
        quarter = 0xFF - quarter;
    }
    const std::uint32_t level = gTables.logSine[quarter] + (static_cast<std::uint32_t>(attenuation) << 2);
    const std::uint32_t shift = level >> 8;
    const std::int32_t value = shift > 13 ? 0 : gTables.exponent[level & 0xFF] >> shift;
    return (phase & 0x200) != 0 ? -value : value;
}

// Envelope steps per update, over a cycle of eight updates: below rate 48 the rate's low two bits
// pick a pattern and its high bits how often it runs; from 48 on it runs on every update with
// ever larger steps.
constexpr std::array<std::array<std::uint8_t, 8>, 4> kSlowSteps = {{
    {0, 1, 0, 1, 0, 1, 0, 1},
    {0, 1, 0, 1, 1, 1, 0, 1},
    {0, 1, 1, 1, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 1},
}};
constexpr std::array<std::array<std::uint8_t, 8>, 4> kFastSteps = {{
    {1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 2, 1, 1, 1, 2},
    {1, 2, 1, 2, 1, 2, 1, 2},
    {1, 2, 2, 2, 1, 2, 2, 2},
}};

int envelopeIncrement(int rate, std::uint32_t cycle) {
    const std::size_t column = cycle & 7;
    const auto low = static_cast<std::size_t>(rate & 3);
    if (rate < 48) {
        return kSlowSteps[low][column];
    }
    if (rate >= 60) {
        return 8;
    }
    return kFastSteps[low][column] << ((rate >> 2) - 12);
}

bool ssgOn(const FmEngine::Operator& op) {
    return (op.ssgEg & 0x08) != 0;
}

std::int32_t sustainAttenuation(std::uint8_t level) {
    return level == 15 ? 0x3E0 : level << 5;
}

} // namespace

const std::array<std::array<std::uint8_t, 32>, 3>& FmEngine::detuneTable() {
    static constexpr std::array<std::array<std::uint8_t, 32>, 3> table = {{
        {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
        {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
        {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
    }};
    return table;
}

std::int32_t FmEngine::sineOutput(std::uint32_t phase, std::int32_t attenuation) {
    return sine(phase, attenuation);
}

int FmEngine::effectiveRate(int rate, std::uint8_t keyCode, std::uint8_t keyScale) {
    if (rate == 0) {
        return 0;
    }
    return std::min(63, 2 * rate + (keyCode >> (3 - keyScale)));
}

FmEngine::FmEngine(int channels) : channels_(std::clamp(channels, 1, kMaxChannels)) {
    reset();
}

void FmEngine::reset() {
    channel_ = {};
    egDivider_ = 0;
    egCounter_ = 0;
    noiseOn_ = false;
    noiseBit_ = false;
}

void FmEngine::updateIncrement(Operator& op) {
    std::int64_t base = op.baseIncrement;
    const int detune = op.detune & 3;
    if (detune != 0) {
        const std::int64_t delta = std::int64_t{detuneTable()[static_cast<std::size_t>(detune - 1)][op.keyCode & 31]}
                                   << 12;
        base = std::max<std::int64_t>(0, (op.detune & 4) != 0 ? base - delta : base + delta);
    }
    const std::int64_t increment = op.multiple == 0 ? base / 2 : base * op.multiple;
    op.increment = static_cast<std::uint32_t>(increment);
}

void FmEngine::writeOperator(Operator& op, OperatorRegister reg, std::uint8_t value) {
    switch (reg) {
    case OperatorRegister::DetuneMultiple:
        op.detune = (value >> 4) & 7;
        op.multiple = value & 0x0F;
        updateIncrement(op);
        break;
    case OperatorRegister::TotalLevel:
        op.totalLevel = value & 0x7F;
        break;
    case OperatorRegister::KeyScaleAttack:
        op.keyScale = value >> 6;
        op.attackRate = value & 0x1F;
        break;
    case OperatorRegister::AmDecay:
        op.amOn = (value & 0x80) != 0;
        op.decayRate = value & 0x1F;
        break;
    case OperatorRegister::SustainRate:
        op.sustainRate = value & 0x1F;
        break;
    case OperatorRegister::LevelRelease:
        op.sustainLevel = value >> 4;
        op.releaseRate = value & 0x0F;
        break;
    }
}

void FmEngine::setKey(Operator& op, bool on) {
    if (on == op.keyOn) {
        return;
    }
    op.keyOn = on;
    if (on) {
        op.phase = 0;
        op.egPhase = Phase::Attack;
        op.ssgInverted = ssgOn(op) && (op.ssgEg & 0x04) != 0;
        op.ssgHeld = false;
        if (effectiveRate(op.attackRate, op.keyCode, op.keyScale) >= 62) {
            op.attenuation = 0;
            op.egPhase = Phase::Decay;
        }
        return;
    }
    if (ssgOn(op) && op.ssgInverted) {
        op.attenuation = op.ssgHeld ? 0 : (kSsgHalf - op.attenuation) & kMaxAttenuation;
    }
    op.ssgInverted = false;
    op.egPhase = Phase::Release;
}

void FmEngine::stepSsgEg(Operator& op) const {
    if (!ssgOn(op) || op.egPhase == Phase::Release || op.attenuation < kSsgHalf || op.ssgHeld) {
        return;
    }
    if ((op.ssgEg & 0x01) != 0) {
        if ((op.ssgEg & 0x02) != 0) {
            op.ssgInverted = !op.ssgInverted;
        }
        op.ssgHeld = true;
        op.attenuation = kMaxAttenuation;
        return;
    }
    if ((op.ssgEg & 0x02) != 0) {
        op.ssgInverted = !op.ssgInverted;
    }
    op.egPhase = Phase::Attack;
    if (effectiveRate(op.attackRate, op.keyCode, op.keyScale) >= 62) {
        op.attenuation = 0;
        op.egPhase = Phase::Decay;
    }
}

void FmEngine::stepEnvelope(Operator& op) const {
    int rate = 0;
    switch (op.egPhase) {
    case Phase::Attack:
        rate = effectiveRate(op.attackRate, op.keyCode, op.keyScale);
        break;
    case Phase::Decay:
        rate = effectiveRate(op.decayRate, op.keyCode, op.keyScale);
        break;
    case Phase::Sustain:
        rate = effectiveRate(op.sustainRate, op.keyCode, op.keyScale);
        break;
    case Phase::Release:
        rate = effectiveRate(op.releaseRate * 2 + 1, op.keyCode, op.keyScale);
        break;
    }
    if (op.egPhase == Phase::Decay && op.attenuation >= sustainAttenuation(op.sustainLevel)) {
        op.egPhase = Phase::Sustain;
    }
    const int shift = std::max(0, 11 - (rate >> 2));
    if (rate == 0 || (egCounter_ & ((1u << shift) - 1)) != 0) {
        return;
    }
    const int increment = envelopeIncrement(rate, egCounter_ >> shift);
    if (op.egPhase == Phase::Attack) {
        if (rate < 62) {
            op.attenuation += (~op.attenuation * increment) >> 4;
        }
        if (op.attenuation <= 0 || rate >= 62) {
            op.attenuation = 0;
            op.egPhase = Phase::Decay;
        }
        return;
    }
    if (op.ssgHeld) {
        return;
    }
    const bool ssgFast = ssgOn(op) && op.egPhase != Phase::Release;
    if (ssgFast && op.attenuation >= kSsgHalf) {
        return;
    }
    op.attenuation = std::min(kMaxAttenuation, op.attenuation + (ssgFast ? 4 * increment : increment));
    if (op.egPhase == Phase::Decay && op.attenuation >= sustainAttenuation(op.sustainLevel)) {
        op.egPhase = Phase::Sustain;
    }
}

std::int32_t FmEngine::operatorOutput(Operator& op, std::int32_t modulation, std::int32_t amAttenuation) const {
    std::int32_t attenuation = op.attenuation;
    if (ssgOn(op) && op.ssgInverted && op.egPhase != Phase::Release) {
        attenuation = op.ssgHeld ? 0 : (kSsgHalf - attenuation) & kMaxAttenuation;
    }
    attenuation += (op.totalLevel << 3) + (op.amOn ? amAttenuation : 0);
    const std::uint32_t phase = (op.phase >> 22) + static_cast<std::uint32_t>(modulation);
    op.phase += op.increment;
    op.output = attenuation >= kMaxAttenuation ? 0 : sine(phase, attenuation);
    return op.output;
}

void FmEngine::stepChannel(Channel& channel, bool noise) {
    auto& op = channel.ops;
    const std::int32_t am = channel.amAttenuation;
    const std::int32_t feedback =
        channel.feedback == 0 ? 0
                              : (channel.feedbackHistory[0] + channel.feedbackHistory[1]) >> (10 - channel.feedback);
    const std::int32_t o1 = operatorOutput(op[0], feedback, am);
    channel.feedbackHistory[1] = channel.feedbackHistory[0];
    channel.feedbackHistory[0] = o1;
    std::int32_t o2 = 0;
    std::int32_t o3 = 0;
    std::int32_t o4 = 0;
    std::int32_t sum = 0;
    // Operator 4's modulation, computed before it so that the noise can take its place.
    std::int32_t mod4 = 0;
    switch (channel.algorithm & 7) {
    case 0:
        o2 = operatorOutput(op[1], o1 >> 1, am);
        o3 = operatorOutput(op[2], o2 >> 1, am);
        mod4 = o3 >> 1;
        break;
    case 1:
        o2 = operatorOutput(op[1], 0, am);
        o3 = operatorOutput(op[2], (o1 + o2) >> 1, am);
        mod4 = o3 >> 1;
        break;
    case 2:
        o2 = operatorOutput(op[1], 0, am);
        o3 = operatorOutput(op[2], o2 >> 1, am);
        mod4 = (o1 + o3) >> 1;
        break;
    case 3:
        o2 = operatorOutput(op[1], o1 >> 1, am);
        o3 = operatorOutput(op[2], 0, am);
        mod4 = (o2 + o3) >> 1;
        break;
    case 4:
        o2 = operatorOutput(op[1], o1 >> 1, am);
        o3 = operatorOutput(op[2], 0, am);
        mod4 = o3 >> 1;
        sum = o2;
        break;
    case 5:
        o2 = operatorOutput(op[1], o1 >> 1, am);
        o3 = operatorOutput(op[2], o1 >> 1, am);
        mod4 = o1 >> 1;
        sum = o2 + o3;
        break;
    case 6:
        o2 = operatorOutput(op[1], o1 >> 1, am);
        o3 = operatorOutput(op[2], 0, am);
        sum = o2 + o3;
        break;
    default:
        o2 = operatorOutput(op[1], 0, am);
        o3 = operatorOutput(op[2], 0, am);
        sum = o1 + o2 + o3;
        break;
    }
    if (noise) {
        // The noise keeps the operator's envelope and level but not its sine.
        Operator& noiseOp = op[3];
        noiseOp.phase += noiseOp.increment;
        const std::int32_t attenuation = noiseOp.attenuation + (noiseOp.totalLevel << 3) + (noiseOp.amOn ? am : 0);
        noiseOp.output = attenuation >= kMaxAttenuation ? 0 : sine(noiseBit_ ? 0x100 : 0x300, attenuation);
        o4 = noiseOp.output;
    } else {
        o4 = operatorOutput(op[3], mod4, am);
    }
    channel.output = std::clamp(sum + o4, -8191, 8191);
}

void FmEngine::step() {
    if (++egDivider_ == 3) {
        egDivider_ = 0;
        ++egCounter_;
        for (int c = 0; c < channels_; ++c) {
            for (Operator& op : channel_[static_cast<std::size_t>(c)].ops) {
                stepSsgEg(op);
                stepEnvelope(op);
            }
        }
    }
    for (int c = 0; c < channels_; ++c) {
        stepChannel(channel_[static_cast<std::size_t>(c)], noiseOn_ && c == 7);
    }
}

} // namespace qz::chips
