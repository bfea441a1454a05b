#pragma once

#include "core/Decoder.h"

#include <cmath>
#include <random>

namespace qz::bench {

// Two detuned tones with a little noise at 48 kHz, without end: cheap to make, busy enough for every
// part of the Vividtone stage and for an encoder.
class ToneDecoder : public Decoder {
public:
    static constexpr std::int32_t kRate = 48000;

    const TrackInfo& info() const override { return info_; }
    void selectSubsong(std::int32_t) override {}
    std::uint64_t render(float* out, std::uint64_t frames) override {
        for (std::uint64_t i = 0; i < frames; ++i, ++frame_) {
            const double t = static_cast<double>(frame_) / kRate;
            const float noise = static_cast<float>(random_()) / static_cast<float>(random_.max()) - 0.5f;
            out[2 * i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 220 * t)) + 0.05f * noise;
            out[2 * i + 1] = static_cast<float>(0.4 * std::sin(2 * M_PI * 331 * t)) - 0.05f * noise;
        }
        return frames;
    }
    double position() const override { return static_cast<double>(frame_) / kRate; }

private:
    TrackInfo info_;
    std::uint64_t frame_ = 0;
    std::minstd_rand random_{1};
};

} // namespace qz::bench
