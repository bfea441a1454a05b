#include "chips/Msm6258.h"

#include "engine/decoders/chip/MdxFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qz::chips {
namespace {

// 12-bit samples through an encoder that follows the chip's own rule come back close to what went in.
TEST(Msm6258, DecodesWhatTheStandardEncoderMade) {
    std::vector<int> samples;
    for (int i = 0; i < 4000; ++i) {
        samples.push_back(static_cast<int>(std::lround(1800 * std::sin(i * 0.05) + 200 * std::sin(i * 0.31))));
    }
    const test::Bytes codes = test::encodeAdpcm(samples);
    Msm6258 voice;
    voice.setGains(1.0f, 0.5f);
    voice.start(codes.data(), codes.size(), 1.0);
    std::vector<float> out(2 * samples.size() + 20, 0.0f);
    voice.mix(out.data(), samples.size() + 10);
    EXPECT_FALSE(voice.playing());
    double error = 0;
    // One frame behind: each frame lies between the code before and the one decoded for it, so the
    // last code is only reached, never held.
    for (std::size_t i = 200; i + 1 < samples.size(); ++i) {
        error = std::max(error, std::fabs(out[2 * (i + 1)] * 2048.0 - samples[i]));
        EXPECT_FLOAT_EQ(out[2 * i + 1], out[2 * i] * 0.5f);
    }
    EXPECT_LT(error, 120.0);
}

// A sample lasts its codes over its rate; mixing adds to what is there.
TEST(Msm6258, PlaysOnceAtItsRateAndMixes) {
    const test::Bytes codes(100, 0x77); // 200 codes, each a step up
    for (const double perFrame : {1.0, 0.5, 0.25, 1.0 / 6}) {
        Msm6258 voice;
        voice.setGains(1.0f, 1.0f);
        voice.start(codes.data(), codes.size(), perFrame);
        std::vector<float> out(4000, 0.25f);
        voice.mix(out.data(), 2000);
        std::size_t last = 0;
        for (std::size_t i = 0; i < 2000; ++i) {
            if (out[2 * i] != 0.25f) {
                last = i;
            }
        }
        EXPECT_NEAR(static_cast<double>(last), 200 / perFrame, 1 / perFrame + 1) << perFrame;
        EXPECT_GT(out[2 * (last - 1)], 0.25f);
    }
    Msm6258 voice;
    voice.start(codes.data(), codes.size(), 1.0);
    voice.stop();
    EXPECT_FALSE(voice.playing());
}

} // namespace
} // namespace qz::chips
