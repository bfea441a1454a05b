/*
 * Tests the whole Vividtone stage on interleaved stereo, mostly seeded noise passed through
 * process() in blocks. setAmount() only sets a target, towards which the current amount glides
 * while frames are processed; reset() jumps there at once, so tests that need a settled amount
 * call both in that order. The latency is the same at every amount, which lets the tests compare
 * output with input shifted by a fixed number of frames. The rest covers the derived settings, the
 * output ceiling, the idle state and the accepted rates.
 */
#include "core/Vividtone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

namespace qz {
namespace {

// Two samples per frame, left then right. The fixed default seed makes each run use the same
// noise, and another seed gives a different signal where a test needs a second one.
std::vector<float> noise(std::size_t frames, float amplitude, unsigned seed = 7) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    std::vector<float> samples(2 * frames);
    for (float& sample : samples) {
        sample = uniform(generator);
    }
    return samples;
}

// The stage's output for the input, fed in blocks as the player does.
std::vector<float> run(Vividtone& stage, std::vector<float> samples, std::size_t block = 1024) {
    // The samples are a private copy processed in place, while the stage is a reference and keeps
    // its state for the next call. The last block may be short: 5000 frames make four blocks of
    // 1024 and one of 904.
    const std::size_t frames = samples.size() / 2;
    for (std::size_t start = 0; start < frames; start += block) {
        stage.process(samples.data() + 2 * start, std::min(block, frames - start));
    }
    return samples;
}

std::int64_t expectedLatency(std::int32_t rate) {
    // The oversampler's round trip takes 31 frames and the lookahead 3 ms, rounded to whole
    // frames: 31 + 144 = 175 at 48000 Hz, 31 + 132 = 163 at 44100 Hz.
    return 31 + std::lround(0.003 * rate);
}

// Frames from `from` on are the input delayed by the latency, bit for bit.
void expectDelayedInput(const std::vector<float>& in, const std::vector<float>& out, std::uint64_t latency,
                        std::size_t from = 0) {
    for (std::size_t i = from; i < out.size(); ++i) {
        // The latency counts frames and the index counts samples, hence the factor 2. The
        // arithmetic is signed because the first samples have no source yet; they must be exact
        // zeros.
        const std::int64_t source = static_cast<std::int64_t>(i) - 2 * static_cast<std::int64_t>(latency);
        ASSERT_EQ(out[i], source < 0 ? 0.0f : in[static_cast<std::size_t>(source)]) << "sample " << i;
    }
}

TEST(Vividtone, AmountZeroIsTheDelayedInputBitForBit) {
    for (std::int32_t rate : {48000, 44100, 22050, 295}) {
        SCOPED_TRACE(rate);
        Vividtone stage(rate);
        EXPECT_EQ(stage.latency(), expectedLatency(rate));
        const std::vector<float> in = noise(5000, 1.0f);
        expectDelayedInput(in, run(stage, in), stage.latency());
    }
    EXPECT_EQ(expectedLatency(48000), 175u);
    EXPECT_EQ(expectedLatency(44100), 163u);

    // A reset with a target of 0 brings a stage that was active back to the plain delay.
    Vividtone stage(48000);
    stage.setAmount(1);
    stage.reset();
    run(stage, noise(3000, 0.5f, 3));
    // The noise just run through has filled the delay lines. The reset must empty them as well as
    // end the processing, since the comparison below expects zeros during the first 175 frames.
    stage.setAmount(0);
    stage.reset();
    const std::vector<float> in = noise(5000, 1.0f);
    expectDelayedInput(in, run(stage, in), stage.latency());
}

// The lag at which the output resembles the input most is the latency, at every amount.
TEST(Vividtone, LatencyIsTheSameAtEveryAmount) {
    for (std::int32_t rate : {48000, 44100}) {
        for (float amount : {0.05f, 0.12f, 0.25f, 0.5f, 0.75f, 1.0f}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, amount " + std::to_string(amount));
            Vividtone stage(rate);
            stage.setAmount(amount);
            stage.reset();
            // White noise resembles itself only when not shifted, so the correlation with the
            // output has one sharp peak, at the true delay.
            const std::vector<float> in = noise(24000, 0.05f);
            const std::vector<float> out = run(stage, in);
            const auto latency = static_cast<std::int64_t>(expectedLatency(rate));
            std::int64_t bestLag = -1;
            double best = 0;
            for (std::int64_t lag = latency - 30; lag <= latency + 30; ++lag) {
                double sum = 0;
                // Starting at frame 4000 skips the start-up and keeps i - lag from going below
                // zero, as the largest lag is 175 + 30 = 205. Only the left channel is compared.
                for (std::size_t i = 4000; i < out.size() / 2; ++i) {
                    sum += static_cast<double>(out[2 * i]) * in[2 * (i - static_cast<std::size_t>(lag))];
                }
                if (sum > best) {
                    best = sum;
                    bestLag = lag;
                }
            }
            EXPECT_EQ(bestLag, latency);
        }
    }
}

TEST(Vividtone, FullScaleNoiseStaysUnderTheCeilingAtAmountOne) {
    Vividtone stage(48000);
    stage.setAmount(1);
    stage.reset();
    std::vector<float> in = noise(48000 * 3, 1.0f);
    // A loud low tone on top drives the low band and the clipper as well.
    for (std::size_t i = 0; i < in.size() / 2; ++i) {
        // 0.01 radians per frame is about 76 Hz at 48000 Hz. The tone goes to the left channel
        // only, and the sum can reach 1.5, so it is clamped to full scale.
        const float tone = std::sin(static_cast<float>(i) * 0.01f);
        in[2 * i] = std::clamp(in[2 * i] * 0.5f + tone, -1.0f, 1.0f);
    }
    const std::vector<float> out = run(stage, in);
    float loudest = 0;
    for (float sample : out) {
        ASSERT_TRUE(std::isfinite(sample));
        loudest = std::max(loudest, std::fabs(sample));
    }
    EXPECT_LE(loudest, 0.944f);
    // The lower bound keeps a silent stage from passing.
    EXPECT_GT(loudest, 0.5f);
}

TEST(Vividtone, SettingsFollowTheAmount) {
    struct Case {
        float amount;
        Vividtone::Settings settings;
    };
    // The values follow the order of the fields in Settings. At 0.25 the ratio is 1 + 4 * 0.25 =
    // 2, the threshold -6 - 18 * 0.25 = -10.5 and the drive 1 + 3 * 0.25 = 1.75; the bias offset
    // is tanh(1.75 * 0.0375) = 0.0655. Amount 0 gives the neutral values, with nothing mixed in.
    const Case cases[] = {
        {0.25f, {1, 1.106f, -10.5f, 2, 1.3125f, 0.0893f, 0.5f, 1.75f, 0.0375f, 0.0655f, 0, 1, 0, 0.1592f}},
        {1.0f, {1, 1.4962f, -24, 5, 4.8f, 0.25f, 1, 4, 0.15f, 0.537f, 1, 4, 1, 0.39f}},
        {0.0f, {0, 1, -6, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        Vividtone stage(48000);
        stage.setAmount(c.amount);
        // Without the reset the settings would still be those of amount 0, because no frame is
        // processed here.
        stage.reset();
        const Vividtone::Settings& s = stage.settings();
        const Vividtone::Settings& e = c.settings;
        const std::pair<float, float> fields[] = {
            {s.mix, e.mix},
            {s.levelGain, e.levelGain},
            {s.threshold, e.threshold},
            {s.ratio, e.ratio},
            {s.makeupGain, e.makeupGain},
            {s.brilliance, e.brilliance},
            {s.saturation, e.saturation},
            {s.drive, e.drive},
            {s.bias, e.bias},
            {s.biasOffset, e.biasOffset},
            {s.lowBandAmount, e.lowBandAmount},
            {s.lowBandDrive, e.lowBandDrive},
            {s.clipper, e.clipper},
            {s.reverbMix, e.reverbMix},
        };
        // The expected figures are rounded to about four decimals, hence the tolerance. The index
        // in the message is the position in the list above.
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            EXPECT_NEAR(fields[i].first, fields[i].second, 5e-4) << "setting " << i;
        }
    }
}

TEST(Vividtone, SendCornerAndRoomFollowTheAmount) {
    // The feedback stays at 0.868 up to amount 0.1 and then rises in a straight line to 0.9212 at
    // 1: for 0.6 it is 0.868 + 0.0532 * 0.5 / 0.9 = 0.89756. The corner and the damping still have
    // their starting values at 0.6.
    const struct {
        float amount;
        double corner;
        float feedback;
        float damping;
    } cases[] = {
        {0, 2700, 0.868f, 0.6f}, {0.1f, 2700, 0.868f, 0.6f}, {0.6f, 2700, 0.89756f, 0.6f}, {1, 5500, 0.9212f, 0.42f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        Vividtone stage(48000);
        stage.setAmount(c.amount);
        stage.reset();
        // The reference comes from the same lowpass design, so equal coefficients mean an equal
        // corner frequency.
        Vividtone::Biquad expected;
        expected.lowpass(48000, c.corner);
        EXPECT_NEAR(stage.sendLowpass(0).b0, expected.b0, 1e-6);
        EXPECT_NEAR(stage.sendLowpass(1).a1, expected.a1, 1e-6);
        EXPECT_NEAR(stage.reverb().feedback, c.feedback, 1e-5);
        EXPECT_NEAR(stage.reverb().damping, c.damping, 1e-5);
    }
}

TEST(Vividtone, SetAmountClampsAndRaisesTheActiveFlag) {
    Vividtone stage(48000);
    EXPECT_FALSE(stage.active());
    EXPECT_TRUE(stage.idle());
    stage.setAmount(-0.2f);
    EXPECT_EQ(stage.targetAmount(), 0.0f);
    EXPECT_FALSE(stage.active());
    // NaN must become 0. A plain std::clamp would let it through, because every comparison with
    // NaN is false.
    stage.setAmount(NAN);
    EXPECT_EQ(stage.targetAmount(), 0.0f);
    EXPECT_FALSE(stage.active());
    stage.setAmount(0.3f);
    EXPECT_EQ(stage.targetAmount(), 0.3f);
    EXPECT_TRUE(stage.active());
    // The flag stays up when the target returns to 0, since the current amount may still be on its
    // way down. Only the reset at the end, with a target of 0, lowers it.
    stage.setAmount(-0.2f);
    EXPECT_TRUE(stage.active());
    stage.setAmount(1.5f);
    EXPECT_EQ(stage.targetAmount(), 1.0f);
    // No frame has been processed, so the current amount has not moved.
    EXPECT_EQ(stage.currentAmount(), 0.0f);
    stage.setAmount(NAN);
    EXPECT_EQ(stage.targetAmount(), 0.0f);
    stage.reset();
    EXPECT_FALSE(stage.active());
}

TEST(Vividtone, ANewAmountGlidesInWithoutAReset) {
    Vividtone stage(48000);
    stage.setAmount(0.5f);
    const std::vector<float> in = noise(1024, 0.3f);
    const std::vector<float> out = run(stage, in);
    EXPECT_FALSE(stage.idle());
    // A 60 ms time constant: 1024 frames at 48000 Hz reach 1 - exp(-1024 / 2880) of the way.
    EXPECT_NEAR(stage.currentAmount(), 0.5 * (1 - std::exp(-1024.0 / 2880)), 1e-3);
    std::size_t changed = 0;
    // The first 175 frames are only the empty delay. The remaining 1698 samples are compared, and
    // more than 1024 of them must differ.
    for (std::size_t i = 2 * 175; i < out.size(); ++i) {
        changed += out[i] != in[i - 2 * 175];
    }
    EXPECT_GT(changed, out.size() / 2);
}

TEST(Vividtone, ResetJumpsToTheTarget) {
    Vividtone stage(48000);
    stage.setAmount(0.5f);
    stage.reset();
    EXPECT_EQ(stage.currentAmount(), 0.5f);
    EXPECT_TRUE(stage.active());
    EXPECT_FALSE(stage.idle());
    // The ratio is 1 + 4 * 0.5 = 3, and the saturation is already at its full value at half the
    // amount.
    EXPECT_FLOAT_EQ(stage.settings().ratio, 3.0f);
    EXPECT_FLOAT_EQ(stage.settings().saturation, 1.0f);
}

TEST(Vividtone, TurnsIdleWhenTheAmountReachesZeroAndTheDrySignalFollows) {
    Vividtone stage(48000);
    stage.setAmount(1);
    stage.reset();
    run(stage, noise(4096, 0.5f, 11));
    stage.setAmount(0);

    // Frame by frame: idle exactly from the frame at which the glide snaps to 0.
    const std::vector<float> in = noise(60000, 0.5f, 12);
    std::vector<float> out = in;
    std::size_t idleFrom = 0;
    for (std::size_t i = 0; i < 60000; ++i) {
        // Single frames make the moment of turning idle visible to the exact frame; larger blocks
        // would show it only at their ends.
        stage.process(out.data() + 2 * i, 1);
        ASSERT_EQ(stage.idle(), stage.currentAmount() == 0.0f) << i;
        if (stage.idle() && idleFrom == 0) {
            idleFrom = i;
        }
    }
    // After 20000 frames of a 2880-frame time constant about 0.001 of the amount is left, so the
    // glide may not snap to 0 earlier than that.
    ASSERT_GT(idleFrom, 20000u);
    EXPECT_TRUE(stage.active());
    // After the lookahead has emptied, the dry signal comes out unchanged, with no gap.
    const std::size_t clean = idleFrom + 144;
    // The 144 frames added above are the 3 ms lookahead, which still holds processed sound when
    // the stage turns idle.
    for (std::size_t i = 2 * clean; i < out.size(); ++i) {
        ASSERT_EQ(out[i], in[i - 2 * 175]) << "sample " << i;
    }
    // The frames of the glide still carry the processed sound.
    std::size_t changed = 0;
    for (std::size_t i = 2 * 175; i < 2 * 1175; ++i) {
        changed += out[i] != in[i - 2 * 175];
    }
    EXPECT_GT(changed, 1000u);

    // Leaving idle runs the chain again.
    stage.setAmount(1);
    const std::vector<float> more = noise(2048, 0.5f, 13);
    const std::vector<float> after = run(stage, more);
    EXPECT_FALSE(stage.idle());
    std::size_t differing = 0;
    // Skipping 1024 frames gives the amount time to climb back to about 0.3.
    for (std::size_t i = 2 * 1024; i < after.size(); ++i) {
        differing += after[i] != more[i - 2 * 175];
    }
    EXPECT_GT(differing, 1000u);
}

TEST(Vividtone, ABlockOfNoFramesChangesNothing) {
    Vividtone plain(48000);
    Vividtone interrupted(48000);
    for (Vividtone* stage : {&plain, &interrupted}) {
        // No reset follows, so both stages are still gliding. A call without frames that moved the
        // glide would make the outputs differ.
        stage->setAmount(0.8f);
    }
    const std::vector<float> in = noise(8192, 0.5f);
    std::vector<float> a = in;
    std::vector<float> b = in;
    for (std::size_t start = 0; start < 8192; start += 1024) {
        plain.process(a.data() + 2 * start, 1024);
        interrupted.process(b.data() + 2 * start, 0);
        interrupted.process(b.data() + 2 * start, 1024);
        interrupted.process(b.data() + 2 * start, 0);
    }
    EXPECT_EQ(a, b);
}

// Once the reverb's tail has died away every state is an exact zero, so silence comes out as
// exact zeros rather than denormal dust.
TEST(Vividtone, LongSilenceComesOutAsExactZeros) {
    Vividtone stage(8000);
    stage.setAmount(1);
    stage.reset();
    std::vector<float> in = noise(8000, 0.8f);
    // One second of noise is followed by 39 seconds of silence, counted in samples for two
    // channels.
    in.resize(2 * 8000 * 40, 0.0f);
    const std::vector<float> out = run(stage, in);
    const auto tail = out.end() - 2 * 8000;
    EXPECT_EQ(std::count(tail, out.end(), 0.0f), 2 * 8000);
}

TEST(Vividtone, LowRatesStayFiniteAtAmountOne) {
    for (std::int32_t rate : {295, 4000, 8000, 11025}) {
        SCOPED_TRACE(rate);
        Vividtone stage(rate);
        stage.setAmount(1);
        stage.reset();
        const std::vector<float> out = run(stage, noise(static_cast<std::size_t>(rate) * 2, 0.9f));
        // The comparison is false for NaN and for infinities, so this one test covers both the
        // finite values and the ceiling.
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return std::fabs(x) <= 0.944f; }));
    }
}

TEST(Vividtone, RefusesRatesItsLinesCannotHold) {
    // 294 lies just below the lowest accepted rate, 295.
    for (std::int32_t rate : {294, 0, -48000}) {
        try {
            Vividtone stage(rate);
            // ADD_FAILURE does not leave the test, so the remaining rates are still tried.
            ADD_FAILURE() << rate << " accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("frequenza di uscita non supportata"), std::string::npos);
        }
    }
    // 0.003 * 295 = 0.885 rounds to one frame of lookahead, added to the oversampler's 31.
    EXPECT_EQ(Vividtone(295).latency(), 32u);
}

} // namespace
} // namespace qz
