#include "Msm6258.h"

#include <algorithm>
#include <cmath>

namespace qz::chips {
namespace {

constexpr std::array<std::int32_t, 8> kIndexShift = {-1, -1, -1, -1, 2, 4, 6, 8};

} // namespace

// The step sizes grow by a tenth each, from 16 to 1552.
Msm6258::Msm6258() {
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        steps_[i] = static_cast<std::int32_t>(std::floor(16.0 * std::pow(1.1, static_cast<double>(i))));
    }
}

void Msm6258::start(const std::uint8_t* data, std::size_t bytes, double samplesPerFrame) {
    data_ = bytes == 0 ? nullptr : data;
    codes_ = 2 * bytes;
    next_ = 0;
    signal_ = 0;
    stepIndex_ = 0;
    previous_ = 0.0f;
    current_ = 0.0f;
    phase_ = 1.0;
    increment_ = samplesPerFrame;
}

void Msm6258::decodeNext() {
    const std::uint8_t byte = data_[next_ / 2];
    const std::uint32_t code = (next_ % 2 == 0 ? byte : byte >> 4) & 0x0F;
    ++next_;
    const std::int32_t step = steps_[static_cast<std::size_t>(stepIndex_)];
    std::int32_t delta = step / 8;
    if ((code & 1) != 0) {
        delta += step / 4;
    }
    if ((code & 2) != 0) {
        delta += step / 2;
    }
    if ((code & 4) != 0) {
        delta += step;
    }
    signal_ = std::clamp((code & 8) != 0 ? signal_ - delta : signal_ + delta, -2048, 2047);
    stepIndex_ = std::clamp(stepIndex_ + kIndexShift[code & 7], 0, 48);
    previous_ = current_;
    current_ = static_cast<float>(signal_) / 2048.0f;
}

void Msm6258::mix(float* out, std::uint64_t frames) {
    for (std::uint64_t i = 0; i < frames && data_ != nullptr; ++i) {
        while (phase_ >= 1.0) {
            if (next_ >= codes_) {
                data_ = nullptr;
                return;
            }
            decodeNext();
            phase_ -= 1.0;
        }
        const float value = previous_ + (current_ - previous_) * static_cast<float>(phase_);
        out[2 * i] += value * left_;
        out[2 * i + 1] += value * right_;
        phase_ += increment_;
    }
}

} // namespace qz::chips
