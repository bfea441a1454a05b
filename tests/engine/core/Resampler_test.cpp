/*
 * Feeds the resampler a ramp, because linear interpolation turns a ramp into another ramp and each
 * output value can be computed from its index alone. The rig ties a resampler to a source that
 * logs the size of every request, so tests can check both the samples and when input is pulled.
 * They cover equal rates, block pulls, calls of uneven size, the end of the source, reset and
 * refused rates.
 */
#include "core/Resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace qz {
namespace {

// A source of a ramp: left carries the frame index scaled, right its negation. It records every pull.
struct RampSource {
    std::uint64_t length = UINT64_MAX;
    std::uint64_t next = 0;
    std::vector<std::uint64_t> asked;

    static float value(std::uint64_t index) { return static_cast<float>(index) * 0.001f; }

    // Delivers fewer frames than asked only when the ramp's length is reached, and zero from then
    // on, which is how the end of the source is signalled.
    std::uint64_t pull(float* out, std::uint64_t frames) {
        asked.push_back(frames);
        const std::uint64_t n = std::min(frames, length - next);
        for (std::uint64_t i = 0; i < n; ++i) {
            out[2 * i] = value(next + i);
            out[2 * i + 1] = -value(next + i);
        }
        next += n;
        return n;
    }
};

// A resampler over a ramp source, with an output buffer.
struct Rig {
    Rig(std::int32_t from, std::int32_t to, std::uint64_t length = UINT64_MAX) : resampler(from, to) {
        ramp.length = length;
    }
    std::uint64_t render(std::uint64_t frames) {
        // The filler 9 marks samples that render() did not write.
        out.assign(2 * frames, 9.0f);
        return resampler.render(out.data(), frames, source);
    }
    Resampler resampler;
    RampSource ramp;
    // The lambda holds this rig's address, so a copied or moved rig would still pull from the
    // first one's ramp.
    const Resampler::Source source = [this](float* o, std::uint64_t frames) { return ramp.pull(o, frames); };
    std::vector<float> out;
};

TEST(Resampler, EqualRatesPassTheSourceThrough) {
    Rig rig(48000, 48000, 300);
    EXPECT_EQ(rig.render(1024), 300u);
    EXPECT_EQ(rig.ramp.asked, std::vector<std::uint64_t>{1024});
    for (std::uint64_t i = 0; i < 300; ++i) {
        ASSERT_EQ(rig.out[2 * i], RampSource::value(i));
        ASSERT_EQ(rig.out[2 * i + 1], -RampSource::value(i));
    }
    // 300 frames fill samples 0 to 599; this is the first one past them.
    EXPECT_EQ(rig.out[600], 9.0f);

    rig.resampler.reset();
    // reset() clears the resampler only. The source stays at its end, so there is still nothing to
    // deliver.
    EXPECT_EQ(rig.render(10), 0u);
    EXPECT_EQ(rig.ramp.asked.back(), 10u);
}

TEST(Resampler, PullsWholeBlocksOnlyWhenTheLastIsUsedUp) {
    Rig rig(37800, 48000);
    // 1024 output frames cover about 1024 * 37800 / 48000 = 806 input frames, less than one block.
    EXPECT_EQ(rig.render(1024), 1024u);
    EXPECT_EQ(rig.ramp.asked.size(), 1u);
    // Output frame 1223 lies at input 963.1: still inside the first block.
    EXPECT_EQ(rig.render(200), 200u);
    EXPECT_EQ(rig.ramp.asked.size(), 1u);
    // The last of these, output frame 1323, lies at input 1041.9, beyond the 1024 frames of the
    // first block.
    EXPECT_EQ(rig.render(100), 100u);
    EXPECT_EQ(rig.ramp.asked.size(), 2u);
    for (std::uint64_t frames : rig.ramp.asked) {
        EXPECT_EQ(frames, 1024u);
    }
}

TEST(Resampler, ConsecutiveCallsJoinWithoutGaps) {
    const std::pair<std::int32_t, std::int32_t> rates[] = {
        {37800, 48000}, {18900, 48000}, {44100, 48000}, {55467, 48000}, {48000, 44100}};
    // Sizes below, at and above the input block, so that calls end at many different points
    // between two input frames.
    const std::uint64_t chunks[] = {1, 7, 333, 1024, 2000, 50};
    for (const auto& [from, to] : rates) {
        SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
        Rig rig(from, to);
        // Runs on across calls and rounds, so a frame dropped or repeated at a join shifts every
        // later value.
        std::uint64_t frame = 0;
        for (int round = 0; round < 4; ++round) {
            for (std::uint64_t chunk : chunks) {
                ASSERT_EQ(rig.render(chunk), chunk);
                for (std::uint64_t i = 0; i < chunk; ++i, ++frame) {
                    // A ramp stays a ramp under linear interpolation: frame j sits at input j * from / to.
                    const double expected = 0.001 * static_cast<double>(frame) * from / to;
                    // The tolerance grows with the value because float rounding does; the fixed
                    // part covers values near zero.
                    ASSERT_NEAR(rig.out[2 * i], expected, 1e-5 + expected * 1e-6) << "frame " << frame;
                    ASSERT_NEAR(rig.out[2 * i + 1], -expected, 1e-5 + expected * 1e-6) << "frame " << frame;
                }
            }
        }
    }
}

TEST(Resampler, KeepsTheTailWhenTheSourceEnds) {
    Rig rig(37800, 48000, 100);
    const std::uint64_t produced = rig.render(1024);
    // 100 input frames stretch to 126.98 output frames. Output frame 126 would lie at input
    // 99.225, between the last real frame, 99, and the silence after it.
    EXPECT_NEAR(static_cast<double>(produced), 100.0 * 48000 / 37800, 1.0);
    // Every frame up to the source's last one is the ramp; the one after it fades toward silence.
    for (std::uint64_t i = 0; i + 1 < produced; ++i) {
        ASSERT_NEAR(rig.out[2 * i], 0.001 * static_cast<double>(i) * 37800 / 48000, 1e-6) << "frame " << i;
    }
    EXPECT_GT(rig.out[2 * (produced - 1)], 0.0f);
    EXPECT_LT(rig.out[2 * (produced - 1)], RampSource::value(99));
    // The tail comes out once; later calls must not repeat it or invent more.
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(rig.render(1024), 0u);
    }
}

TEST(Resampler, ResetPullsFreshInputAndForgetsTheHistory) {
    Rig rig(37800, 48000);
    ASSERT_EQ(rig.render(64), 64u);
    ASSERT_EQ(rig.ramp.asked.size(), 1u);

    rig.resampler.reset();
    // Moves the source as a seek would, so old and new input differ by far more than the
    // tolerance.
    rig.ramp.next = 5000;
    ASSERT_EQ(rig.render(64), 64u);
    // The first 64 frames used only about 50 of the 1024 pulled, so a second request shows that
    // reset() threw the rest away.
    EXPECT_EQ(rig.ramp.asked.size(), 2u);
    // Exact equality: the first frame after a reset is the new input itself, not a blend with what
    // came before.
    EXPECT_EQ(rig.out[0], RampSource::value(5000));
    EXPECT_NEAR(rig.out[2], 0.001 * (5000 + 37800.0 / 48000), 1e-5);
}

TEST(Resampler, RefusesRatesThatAreNotPositive) {
    // Zero and negative rates, on the input side as well as on the output side, all give the same
    // message.
    const std::pair<std::int32_t, std::int32_t> rates[] = {{0, 48000}, {37800, 0}, {-44100, 48000}};
    for (const auto& [from, to] : rates) {
        try {
            Resampler resampler(from, to);
            ADD_FAILURE() << from << " to " << to << " was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "resampler non disponibile");
        }
    }
}

} // namespace
} // namespace qz
