/*
 * Exercises the parts of the Vividtone stage one at a time: the biquad, the diffuser, the
 * oversampler and the reverb. Each test builds its own part, feeds it impulses, constants, sines
 * or silence sample by sample, and compares the output or the public state with known figures. The
 * parts remember earlier samples, so the order of calls matters, and the checks after reset() show
 * that nothing of the earlier signal survives.
 */
#include "core/Vividtone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace qz {
namespace {

using Biquad = Vividtone::Biquad;

// Steady-state amplitude of a filter's answer to a sine (or to DC for a frequency of 0).
double gainAt(Biquad filter, double rate, double frequency) {
    // One second passes unmeasured so that the start-up transient dies away, then a tenth of a
    // second is measured: 48000 and 4800 samples at 48000 Hz. The filter arrives by value, so one
    // configured filter can be measured at several frequencies without carrying state over.
    const int settle = static_cast<int>(rate);
    double peak = 0;
    for (int n = 0; n < settle + static_cast<int>(rate / 10); ++n) {
        // A sine of frequency 0 would be silence, so a constant 1 stands for DC.
        const float x = frequency == 0 ? 1.0f : static_cast<float>(std::sin(2 * M_PI * frequency * n / rate));
        const float y = filter.process(x);
        if (n >= settle) {
            peak = std::max(peak, std::fabs(static_cast<double>(y)));
        }
    }
    return peak;
}

TEST(VividtoneBiquad, ZeroAndPassThroughFilters) {
    Biquad zero;
    Biquad through = Biquad::passThrough();
    for (float x : {1.0f, -0.5f, 0.25f, 3.0f}) {
        EXPECT_EQ(zero.process(x), 0.0f);
        EXPECT_EQ(through.process(x), x);
    }
}

TEST(VividtoneBiquad, CornerGainsOfLowpassAndHighpass) {
    Biquad lowpass;
    lowpass.lowpass(48000, 1000);
    Biquad highpass;
    highpass.highpass(48000, 1000);
    // Both filters must cross at 1/sqrt(2), about 0.7071 or -3 dB, at their corner frequency.
    EXPECT_NEAR(gainAt(lowpass, 48000, 1000), 0.7071, 0.002);
    EXPECT_NEAR(gainAt(lowpass, 48000, 0), 1.0, 1e-4);
    EXPECT_NEAR(gainAt(lowpass, 48000, 10000), 0.0, 0.02);
    EXPECT_NEAR(gainAt(highpass, 48000, 1000), 0.7071, 0.002);
    EXPECT_NEAR(gainAt(highpass, 48000, 0), 0.0, 1e-5);
    EXPECT_NEAR(gainAt(highpass, 48000, 12000), 1.0, 0.01);
}

TEST(VividtoneBiquad, SilenceLeavesExactZeros) {
    Biquad filter;
    filter.lowpass(48000, 300);
    filter.process(1.0f);
    // The poles shrink the state by roughly 0.973 per sample, so a second of silence takes it far
    // below the float range. Exact equality then also rules out a state stuck at a denormal value.
    for (int n = 0; n < 48000; ++n) {
        filter.process(0.0f);
    }
    EXPECT_EQ(filter.z1, 0.0f);
    EXPECT_EQ(filter.z2, 0.0f);
}

TEST(VividtoneDiffuser, ImpulseResponseOfALengthOneLine) {
    Vividtone::Diffuser diffuser(1);
    // These are the figures of an allpass with coefficient 0.6: first -0.6, then 1 - 0.36 = 0.64,
    // and from there each value is 0.6 times the one before.
    float expected[] = {-0.6f, 0.64f, 0.384f, 0.2304f};
    float previous = 0;
    for (int n = 0; n < 12; ++n) {
        const float y = diffuser.process(n == 0 ? 1.0f : 0.0f);
        if (n < 4) {
            EXPECT_NEAR(y, expected[n], 1e-6) << n;
        } else {
            EXPECT_NEAR(y, previous * 0.6f, 1e-6) << n;
        }
        previous = y;
    }
    // Without a full reset the stored tail, about 0.0023 here, would shift the next answer well
    // beyond the tolerance.
    diffuser.reset();
    EXPECT_NEAR(diffuser.process(1.0f), -0.6f, 1e-6);
}

TEST(VividtoneOversampler, TapsFormAUnitLowpass) {
    const Vividtone::Oversampler oversampler;
    const auto& taps = oversampler.taps();
    // Tap 31 is the centre of 63, and the symmetry around it gives a constant delay of 31 samples
    // at the doubled rate.
    EXPECT_NEAR(taps[31], 0.459996, 1e-6);
    EXPECT_NEAR(taps[30], 0.314470, 1e-6);
    EXPECT_NEAR(taps[32], 0.314470, 1e-6);
    EXPECT_NEAR(taps[0], 0.0, 1e-12);
    EXPECT_NEAR(taps[62], 0.0, 1e-12);
    EXPECT_NEAR(std::accumulate(taps.begin(), taps.end(), 0.0), 1.0, 1e-6);
    for (int i = 0; i < 31; ++i) {
        EXPECT_EQ(taps[i], taps[62 - i]) << i;
    }
}

TEST(VividtoneOversampler, ConstantsSettleAtUnity) {
    Vividtone::Oversampler oversampler;
    const auto& taps = oversampler.taps();
    double even = 0;
    double odd = 0;
    // Each of the two output phases of up() draws on only every other tap, so each half sums to
    // about 0.5 and is doubled to keep the level.
    for (int i = 0; i < 63; ++i) {
        (i % 2 == 0 ? even : odd) += taps[i];
    }
    float first = 0;
    float second = 0;
    float down = 0;
    // 63 taps at the doubled rate span 32 frames, so 40 frames fill the whole history with ones.
    for (int n = 0; n < 40; ++n) {
        oversampler.up(1.0f, first, second);
        down = oversampler.down(1.0f, 1.0f);
    }
    EXPECT_NEAR(first, 2 * even, 1e-6);
    EXPECT_NEAR(second, 2 * odd, 1e-6);
    EXPECT_NEAR(first, 1.0, 1e-5);
    EXPECT_NEAR(second, 1.0, 1e-5);
    EXPECT_NEAR(down, 1.0, 1e-6);

    oversampler.reset();
    oversampler.up(0.0f, first, second);
    EXPECT_EQ(first, 0.0f);
    EXPECT_EQ(oversampler.down(0.0f, 0.0f), 0.0f);
}

// Up and down in a row delay a base-rate signal by 31 frames and leave a low tone's level alone.
TEST(VividtoneOversampler, RoundTripDelaysByThirtyOneFrames) {
    Vividtone::Oversampler oversampler;
    std::vector<float> out;
    for (int n = 0; n < 400; ++n) {
        float a = 0;
        float b = 0;
        oversampler.up(n == 100 ? 1.0f : 0.0f, a, b);
        out.push_back(oversampler.down(a, b));
    }
    const auto peak =
        std::max_element(out.begin(), out.end(), [](float x, float y) { return std::fabs(x) < std::fabs(y); });
    // Each direction delays by 31 samples at the doubled rate; together 62 samples, or 31 frames
    // after the impulse at 100.
    EXPECT_EQ(peak - out.begin(), 131);
}

TEST(VividtoneReverb, LinesScaleWithTheRate) {
    // Lengths scale from those at 44100 Hz and round to nearest: 1116 * 48000 / 44100 = 1214.7
    // gives 1215, and at 22050 Hz 569.5 gives 570. The predelay is 20 ms.
    const struct {
        std::int32_t rate;
        std::size_t leftComb0, rightComb0, leftComb7, leftAllpass3, rightAllpass3, predelay;
    } cases[] = {
        {44100, 1116, 1139, 1617, 225, 248, 882},
        {48000, 1215, 1240, 1760, 245, 270, 960},
        {96000, 2429, 2479, 3520, 490, 540, 1920},
        {22050, 558, 570, 809, 113, 124, 441},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        Vividtone::Reverb reverb;
        reverb.init(c.rate);
        EXPECT_EQ(reverb.leftCombs[0].buffer.size(), c.leftComb0);
        EXPECT_EQ(reverb.rightCombs[0].buffer.size(), c.rightComb0);
        EXPECT_EQ(reverb.leftCombs[7].buffer.size(), c.leftComb7);
        EXPECT_EQ(reverb.leftAllpasses[3].buffer.size(), c.leftAllpass3);
        EXPECT_EQ(reverb.rightAllpasses[3].buffer.size(), c.rightAllpass3);
        EXPECT_EQ(reverb.predelay.size(), c.predelay);
        EXPECT_FLOAT_EQ(reverb.feedback, 0.84f);
        EXPECT_FLOAT_EQ(reverb.damping, 0.5f);
    }
}

TEST(VividtoneReverb, HearsTheInputTwentyMillisecondsLateAndDecaysToExactZero) {
    Vividtone::Reverb reverb;
    reverb.init(8000);
    reverb.setRoom(0.79f, 0.42f);
    // The room size maps to 0.7 + 0.28 * 0.79 = 0.9212.
    EXPECT_FLOAT_EQ(reverb.feedback, 0.9212f);
    float left = 0;
    float right = 0;
    int first = -1;
    for (int n = 0; n < 2000 && first < 0; ++n) {
        reverb.process(n == 0 ? 1.0f : 0.0f, left, right);
        if (left != 0 || right != 0) {
            first = n;
        }
    }
    // 160 samples of predelay, then the shortest comb (202 samples at 8000 Hz).
    EXPECT_EQ(first, 160 + 202);

    // In a minute the 293 samples of comb 7 go round about 1638 times, and 0.9212 to that power is
    // far below the smallest float.
    for (int n = 0; n < 8000 * 60; ++n) {
        reverb.process(0.0f, left, right);
    }
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(right, 0.0f);
    for (const auto& comb : reverb.leftCombs) {
        EXPECT_EQ(comb.store, 0.0f);
        EXPECT_EQ(std::count(comb.buffer.begin(), comb.buffer.end(), 0.0f), static_cast<long>(comb.buffer.size()));
    }
}

TEST(VividtoneReverb, ResetSilencesTheTail) {
    Vividtone::Reverb reverb;
    reverb.init(8000);
    float left = 0;
    float right = 0;
    for (int n = 0; n < 1000; ++n) {
        reverb.process(n % 7 == 0 ? 0.5f : 0.0f, left, right);
    }
    reverb.reset();
    // The run is longer than the predelay and comb 7 together (160 + 293 samples), so anything
    // left in them would be heard.
    for (int n = 0; n < 3000; ++n) {
        reverb.process(0.0f, left, right);
        ASSERT_EQ(left, 0.0f) << n;
        ASSERT_EQ(right, 0.0f) << n;
    }
}

} // namespace
} // namespace qz
