#include "Opn.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qz::chips {
namespace {

// Registers list the operators in the order 1, 3, 2, 4.
constexpr std::array<int, 4> kSlotOperator = {0, 2, 1, 3};
// Channel 3's own frequencies in its special mode: 0xA9 for operator 1, 0xAA for 2, 0xA8 for 3.
constexpr std::array<std::size_t, 3> kSpecialIndex = {1, 2, 0};

// Samples per step of the LFO's 128-step cycle, for each frequency setting.
constexpr std::array<std::uint32_t, 8> kLfoPeriods = {108, 77, 71, 67, 62, 44, 8, 5};
// Vibrato depth in cents and tremolo shift for the channel's sensitivities.
constexpr std::array<double, 8> kPmCents = {0, 3.4, 6.7, 10, 14, 20, 40, 80};
constexpr std::array<int, 4> kAmShift = {8, 3, 1, 0};

std::uint8_t keyCode(std::uint16_t fnumber, std::uint8_t block) {
    const int top = (fnumber >> 10) & 1;
    const int next = (fnumber >> 7) & 7;
    const int bit0 = top != 0 ? (next != 0 ? 1 : 0) : (next == 7 ? 1 : 0);
    return static_cast<std::uint8_t>((block << 2) | (top << 1) | bit0);
}

// The LFO's tremolo, 0 to 126 envelope steps, and its vibrato, -1 to 1, at a step of its cycle.
std::int32_t lfoAm(std::uint32_t step) {
    return static_cast<std::int32_t>(step < 64 ? step * 2 : (127 - step) * 2);
}

double lfoPm(std::uint32_t step) {
    const auto s = static_cast<double>(step);
    return step < 32 ? s / 32 : step < 96 ? (64 - s) / 32 : (s - 128) / 32;
}

double fmRate(Opn::Model model, double clock) {
    return clock / (model == Opn::Model::Ym2203 ? 72.0 : 144.0);
}

} // namespace

Opn::Opn(Model model, double clock, std::span<const std::uint8_t> rhythmRom)
    : model_(model), rate_(fmRate(model, clock)), fm_(model == Model::Ym2203 ? 3 : 6) {
    if (!(rate_ > 0.0) || !std::isfinite(rate_)) {
        throw std::invalid_argument("OPN clock out of range");
    }
    if (model != Model::Ym2612) {
        psg_.emplace(Psg::Model::Ym2149, clock / (model == Model::Ym2203 ? 2.0 : 4.0), rate_);
        psgDc_.emplace(rate_);
    }
    if (model == Model::Ym2608) {
        rhythm_.emplace(rhythmRom);
        adpcm_.emplace();
    }
    reset();
}

int Opn::channelCount() const {
    switch (model_) {
    case Model::Ym2203:
        return 6;
    case Model::Ym2608:
        return 11;
    case Model::Ym2612:
        break;
    }
    return 6;
}

void Opn::reset() {
    fm_.reset();
    if (psg_) {
        psg_->reset();
        psgDc_->reset();
    }
    if (rhythm_) {
        rhythm_->reset();
        adpcm_->reset();
    }
    timers_.reset();
    fnumber_ = {};
    block_ = {};
    latch_ = {};
    specialFnumber_ = {};
    specialBlock_ = {};
    specialLatch_ = 0;
    keys_ = {};
    csmKeys_ = 0;
    mode_ = 0;
    sixChannels_ = model_ != Model::Ym2608;
    lfo_ = 0;
    lfoCount_ = 0;
    lfoStep_ = 0;
    ams_ = {};
    pms_ = {};
    dacOn_ = false;
    dac_ = 0;
}

void Opn::write(int port, int reg, std::uint8_t value) {
    if (port < 0 || port > 1 || reg < 0 || reg > 0xFF || (port == 1 && model_ == Model::Ym2203)) {
        return;
    }
    if (port == 0 && reg < 0x10) {
        if (psg_) {
            psg_->write(reg, value);
        }
        return;
    }
    if (model_ == Model::Ym2608 && port == 0 && reg < 0x20) {
        rhythm_->write(reg, value);
        return;
    }
    if (model_ == Model::Ym2608 && port == 1 && reg <= 0x10) {
        adpcm_->write(reg, value);
        return;
    }
    if (port == 0 && reg >= 0x20 && reg < 0x30) {
        writeGlobal(reg, value);
    } else if (reg >= 0x30 && reg < 0xB8) {
        writeChannel(port, reg, value);
    }
}

void Opn::writeGlobal(int reg, std::uint8_t value) {
    switch (reg) {
    case 0x22:
        if (model_ != Model::Ym2203) {
            lfo_ = value & 0x0F;
            if ((lfo_ & 0x08) == 0) {
                lfoCount_ = 0;
                lfoStep_ = 0;
            }
            for (int c = 0; c < fmChannels(); ++c) {
                fm_.channel(c).amAttenuation =
                    (lfo_ & 0x08) != 0 ? lfoAm(lfoStep_) >> kAmShift[ams_[static_cast<std::size_t>(c)]] : 0;
                updatePitch(c);
            }
        }
        break;
    case 0x24:
        timers_.setA((value << 2) | (timers_.valueA() & 3));
        break;
    case 0x25:
        timers_.setA((timers_.valueA() & ~3u) | (value & 3));
        break;
    case 0x26:
        timers_.setB(value);
        break;
    case 0x27:
        timers_.control((value & 0x01) != 0, (value & 0x02) != 0, (value & 0x04) != 0, (value & 0x08) != 0,
                        (value & 0x10) != 0, (value & 0x20) != 0);
        if ((value & 0xC0) != mode_) {
            mode_ = value & 0xC0;
            updatePitch(2);
        }
        break;
    case 0x28:
        keyOn(value);
        break;
    case 0x29:
        if (model_ == Model::Ym2608) {
            sixChannels_ = (value & 0x80) != 0;
        }
        break;
    case 0x2A:
        if (model_ == Model::Ym2612) {
            dac_ = (static_cast<std::int32_t>(value) - 128) * 64;
        }
        break;
    case 0x2B:
        if (model_ == Model::Ym2612) {
            dacOn_ = (value & 0x80) != 0;
        }
        break;
    default:
        break; // test registers and the prescaler, which stays at its default
    }
}

void Opn::writeChannel(int port, int reg, std::uint8_t value) {
    if (reg >= 0xA8 && reg < 0xB0) {
        if (port != 0 || (reg & 3) == 3) {
            return;
        }
        if (reg >= 0xAC) {
            specialLatch_ = value;
            return;
        }
        const auto index = static_cast<std::size_t>(reg - 0xA8);
        specialFnumber_[index] = static_cast<std::uint16_t>(((specialLatch_ & 7) << 8) | value);
        specialBlock_[index] = (specialLatch_ >> 3) & 7;
        updatePitch(2);
        return;
    }
    if ((reg & 3) == 3) {
        return;
    }
    const int c = (reg & 3) + 3 * port;
    if (c >= fmChannels()) {
        return;
    }
    const auto index = static_cast<std::size_t>(c);
    FmEngine::Channel& channel = fm_.channel(c);
    if (reg >= 0xA0) {
        switch (reg & 0xFC) {
        case 0xA0:
            fnumber_[index] = static_cast<std::uint16_t>(((latch_[static_cast<std::size_t>(port)] & 7) << 8) | value);
            block_[index] = (latch_[static_cast<std::size_t>(port)] >> 3) & 7;
            updatePitch(c);
            break;
        case 0xA4:
            latch_[static_cast<std::size_t>(port)] = value;
            break;
        case 0xB0:
            channel.feedback = (value >> 3) & 7;
            channel.algorithm = value & 7;
            break;
        default: // 0xB4
            if (model_ != Model::Ym2203) {
                channel.left = (value & 0x80) != 0;
                channel.right = (value & 0x40) != 0;
                ams_[index] = (value >> 4) & 3;
                pms_[index] = value & 7;
                channel.amAttenuation = (lfo_ & 0x08) != 0 ? lfoAm(lfoStep_) >> kAmShift[ams_[index]] : 0;
                updatePitch(c);
            }
            break;
        }
        return;
    }
    FmEngine::Operator& op =
        channel.ops[static_cast<std::size_t>(kSlotOperator[static_cast<std::size_t>((reg >> 2) & 3)])];
    if (reg >= 0x90) {
        op.ssgEg = value & 0x0F;
        return;
    }
    // The YM2203 has no LFO, so no AM bit.
    const bool noAm = reg >= 0x60 && reg < 0x70 && model_ == Model::Ym2203;
    FmEngine::writeOperator(op, static_cast<FmEngine::OperatorRegister>((reg >> 4) - 3),
                            static_cast<std::uint8_t>(noAm ? value & 0x1F : value));
}

void Opn::keyOn(std::uint8_t value) {
    if ((value & 3) == 3) {
        return;
    }
    const int c = (value & 3) + ((value & 4) != 0 ? 3 : 0);
    if (c >= fmChannels()) {
        return;
    }
    keys_[static_cast<std::size_t>(c)] = value >> 4;
    for (std::size_t n = 0; n < FmEngine::kOperators; ++n) {
        const bool csm = c == 2 && ((csmKeys_ >> n) & 1) != 0;
        FmEngine::setKey(fm_.channel(c).ops[n], ((value >> (4 + n)) & 1) != 0 || csm);
    }
}

void Opn::updatePitch(int c) {
    const auto index = static_cast<std::size_t>(c);
    double vibrato = 1.0;
    if ((lfo_ & 0x08) != 0 && pms_[index] != 0) {
        vibrato = std::exp2(kPmCents[pms_[index]] * lfoPm(lfoStep_) / 1200.0);
    }
    FmEngine::Channel& channel = fm_.channel(c);
    for (std::size_t n = 0; n < FmEngine::kOperators; ++n) {
        std::uint16_t fnumber = fnumber_[index];
        std::uint8_t block = block_[index];
        if (c == 2 && mode_ != 0 && n < 3) {
            fnumber = specialFnumber_[kSpecialIndex[n]];
            block = specialBlock_[kSpecialIndex[n]];
        }
        FmEngine::Operator& op = channel.ops[n];
        // A 20-bit phase steps by F-number × 2^block / 2 each sample; the engine's phase has 32 bits.
        const std::uint32_t step = (static_cast<std::uint32_t>(fnumber) << block) >> 1;
        op.baseIncrement = static_cast<std::uint32_t>(std::lround(static_cast<double>(step << 12) * vibrato));
        op.keyCode = keyCode(fnumber, block);
        FmEngine::updateIncrement(op);
    }
}

void Opn::stepLfo() {
    if ((lfo_ & 0x08) == 0 || ++lfoCount_ < kLfoPeriods[lfo_ & 7]) {
        return;
    }
    lfoCount_ = 0;
    lfoStep_ = (lfoStep_ + 1) & 127;
    for (int c = 0; c < fmChannels(); ++c) {
        const auto index = static_cast<std::size_t>(c);
        fm_.channel(c).amAttenuation = lfoAm(lfoStep_) >> kAmShift[ams_[index]];
        if (pms_[index] != 0) {
            updatePitch(c);
        }
    }
}

// In CSM mode each overflow of timer A keys channel 3's operators on for one sample.
void Opn::stepCsm(bool overflow) {
    if (csmKeys_ == 0 && !overflow) {
        return;
    }
    FmEngine::Channel& channel = fm_.channel(2);
    const std::uint8_t held = keys_[2];
    for (std::size_t n = 0; n < FmEngine::kOperators; ++n) {
        if (((csmKeys_ >> n) & 1) != 0 && ((held >> n) & 1) == 0) {
            FmEngine::setKey(channel.ops[n], false);
        }
    }
    csmKeys_ = 0;
    if (overflow && mode_ == 0x80) {
        for (std::size_t n = 0; n < FmEngine::kOperators; ++n) {
            if (((held >> n) & 1) == 0) {
                FmEngine::setKey(channel.ops[n], true);
                csmKeys_ = static_cast<std::uint8_t>(csmKeys_ | (1u << n));
            }
        }
    }
}

bool Opn::channelOn(int c) const {
    return c < 3 || sixChannels_;
}

void Opn::setMuted(std::uint32_t mask) {
    muted_ = mask;
    if (psg_) {
        psg_->setMuted((mask >> fmChannels()) & 7);
    }
}

void Opn::render(float* out, std::uint64_t frames) {
    if (psg_) {
        psg_->render(out, frames);
        psgDc_->process(out, frames);
    } else {
        std::fill(out, out + 2 * frames, 0.0f);
    }
    const int channels = fmChannels();
    for (std::uint64_t i = 0; i < frames; ++i) {
        stepCsm(timers_.step());
        stepLfo();
        fm_.step();
        std::int32_t left = 0;
        std::int32_t right = 0;
        for (int c = 0; c < channels; ++c) {
            if (((muted_ >> c) & 1) != 0 || !channelOn(c)) {
                continue;
            }
            const FmEngine::Channel& channel = fm_.channel(c);
            const std::int32_t value = c == 5 && dacOn_ ? dac_ : channel.output;
            left += channel.left ? value : 0;
            right += channel.right ? value : 0;
        }
        if (rhythm_) {
            std::int32_t drumsLeft = 0;
            std::int32_t drumsRight = 0;
            rhythm_->step(drumsLeft, drumsRight);
            std::int32_t sampleLeft = 0;
            std::int32_t sampleRight = 0;
            adpcm_->step(sampleLeft, sampleRight);
            if (((muted_ >> 9) & 1) == 0) {
                left += drumsLeft;
                right += drumsRight;
            }
            if (((muted_ >> 10) & 1) == 0) {
                left += sampleLeft;
                right += sampleRight;
            }
        }
        constexpr float kScale = 1.0f / 32768.0f;
        out[2 * i] = std::clamp(out[2 * i] + static_cast<float>(left) * kScale, -1.0f, 1.0f);
        out[2 * i + 1] = std::clamp(out[2 * i + 1] + static_cast<float>(right) * kScale, -1.0f, 1.0f);
    }
}

} // namespace qz::chips
