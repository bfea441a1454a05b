#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

namespace qz::chips {

// Takes the constant part out of a chip's unipolar output, as the coupling capacitor behind a real
// chip does: a first-order high-pass at a few hertz on each channel of interleaved stereo frames.
class DcBlocker {
public:
    explicit DcBlocker(double rate, double cutoff = 8.0)
        : pole_(static_cast<float>(std::exp(-2.0 * std::numbers::pi * cutoff / rate))) {}

    void reset() {
        input_[0] = input_[1] = 0.0f;
        output_[0] = output_[1] = 0.0f;
    }

    void process(float* stereo, std::uint64_t frames) {
        for (std::uint64_t i = 0; i < frames; ++i) {
            for (int c = 0; c < 2; ++c) {
                const float in = stereo[2 * i + c];
                output_[c] = in - input_[c] + pole_ * output_[c];
                input_[c] = in;
                stereo[2 * i + c] = output_[c];
            }
        }
    }

private:
    float pole_;
    float input_[2] = {};
    float output_[2] = {};
};

} // namespace qz::chips
