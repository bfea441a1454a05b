#include "chips/Opm.h"

#include "FmTestSupport.h"
#include "support/Pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qz::chips {
namespace {

using qz::test::cents;
using qz::test::peakFrequency;
using test::frequencyOf;
using test::leftChannel;
using test::rms;

constexpr double kX68000Clock = 4000000.0;
constexpr double kTuningClock = 3579545.0;

std::vector<float> render(Opm& opm, std::size_t frames) {
    std::vector<float> out(2 * frames);
    opm.render(out.data(), frames);
    return out;
}

// Channel c as one sine: algorithm 7 with only C2 (operator 4) heard, both sides.
void sineVoice(Opm& opm, int c, int kc, int kf, int dt2 = 0) {
    opm.write(0x20 + c, 0xC7);
    opm.write(0x28 + c, static_cast<std::uint8_t>(kc));
    opm.write(0x30 + c, static_cast<std::uint8_t>(kf << 2));
    for (int slot = 0; slot < 4; ++slot) {
        const int offset = slot * 8 + c;
        opm.write(0x40 + offset, 1);
        opm.write(0x60 + offset, slot == 3 ? 0 : 127);
        opm.write(0x80 + offset, 31);
        opm.write(0xC0 + offset, static_cast<std::uint8_t>(dt2 << 6));
        opm.write(0xE0 + offset, 0x0F);
    }
    opm.write(0x08, static_cast<std::uint8_t>(0x40 | c));
}

// The data sheet's pitch of a key code and fraction: the note codes C#, D, D#, E, F, F#, G, G#, A,
// A#, B, C are 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14 (the C ends the octave); key code 0x4A, octave
// 4's A, is 440 Hz at 3,579,545 Hz; a key fraction step is 1/64 semitone; DT2 adds 0, 600, 781 or
// 950 cents; and every pitch follows the clock.
double dataSheetPitch(double clock, int kc, int kf, int dt2) {
    const int semitoneAboveCSharp[16] = {0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1};
    const double dt2Cents[4] = {0, 600, 781, 950};
    const double semitones = semitoneAboveCSharp[kc & 15] - 8 + kf / 64.0 + dt2Cents[dt2] / 100;
    return 440.0 * clock / kTuningClock * std::exp2((kc >> 4) - 4 + semitones / 12);
}

TEST(Opm, KeyCodeAndFractionGiveThePitch) {
    struct Row {
        int channel;
        int kc;
        int kf;
        int dt2;
    };
    const Row rows[] = {
        {0, 0x1A, 0, 0}, {1, 0x24, 0, 0}, {2, 0x2E, 0, 0},  {3, 0x30, 0, 0}, {4, 0x3A, 32, 0},
        {5, 0x3E, 0, 0}, {6, 0x4A, 0, 0}, {7, 0x51, 16, 0}, {0, 0x60, 0, 0}, {1, 0x6C, 48, 0},
        {2, 0x7A, 0, 0}, {3, 0x4A, 0, 1}, {4, 0x4A, 0, 2},  {5, 0x4A, 0, 3}, {6, 0x2D, 63, 0},
    };
    for (const double clock : {kTuningClock, kX68000Clock}) {
        for (const Row& row : rows) {
            Opm opm(clock);
            EXPECT_NEAR(opm.rate(), clock / 64, 1e-9);
            sineVoice(opm, row.channel, row.kc, row.kf, row.dt2);
            const std::vector<float> out = render(opm, static_cast<std::size_t>(opm.rate() / 5));
            const double expected = dataSheetPitch(clock, row.kc, row.kf, row.dt2);
            EXPECT_NEAR(cents(peakFrequency(out, opm.rate(), 20, 16000), expected), 0.0, 20.0)
                << clock << " Hz, kc " << row.kc << " kf " << row.kf << " dt2 " << row.dt2;
            EXPECT_NEAR(rms(leftChannel(out)), 0.25 / std::sqrt(2.0), 0.01);
        }
    }
}

TEST(Opm, TimersOverflowAfterTheirPeriods) {
    for (const auto& [na, nb] : {std::pair{0, 0}, std::pair{700, 100}, std::pair{1023, 255}}) {
        Opm opm(kTuningClock);
        opm.write(0x10, static_cast<std::uint8_t>(na >> 2));
        opm.write(0x11, static_cast<std::uint8_t>(na & 3));
        opm.write(0x12, static_cast<std::uint8_t>(nb));
        opm.write(0x14, 0x0F); // both running, both flags
        const std::size_t periodA = 1024 - static_cast<std::size_t>(na);
        const std::size_t periodB = 16 * (256 - static_cast<std::size_t>(nb));
        std::size_t firstA = 0;
        std::size_t firstB = 0;
        for (std::size_t sample = 1; sample <= 5000 && (firstA == 0 || firstB == 0); ++sample) {
            render(opm, 1);
            if (firstA == 0 && (opm.status() & 1) != 0) {
                firstA = sample;
            }
            if (firstB == 0 && (opm.status() & 2) != 0) {
                firstB = sample;
            }
        }
        EXPECT_EQ(firstA, periodA) << na;
        EXPECT_EQ(firstB, periodB) << nb;
        opm.write(0x14, 0x30);
        EXPECT_EQ(opm.status(), 0);
    }
}

TEST(Opm, CsmKeysEveryChannelAtEachTimerOverflow) {
    Opm opm(kTuningClock);
    sineVoice(opm, 2, 0x4A, 0);
    opm.write(0x08, 2); // keyed off again
    render(opm, 3000);
    EXPECT_EQ(rms(render(opm, 1000)), 0.0);
    opm.write(0x10, 0xF0); // overflow every 64 samples
    opm.write(0x14, 0x81);
    EXPECT_GT(rms(render(opm, 2000)), 0.05);
}

TEST(Opm, NoiseTakesChannelEightsFourthOperator) {
    const auto play = [](std::uint8_t noise) {
        Opm opm(kTuningClock);
        sineVoice(opm, 7, 0x4A, 0);
        opm.write(0x0F, noise);
        return leftChannel(render(opm, 20000));
    };
    const std::vector<float> sine = play(0);
    const std::vector<float> noise = play(0x9F);
    EXPECT_NEAR(cents(frequencyOf(sine, kTuningClock / 64), 440.0), 0.0, 3.0);
    // Full-level noise: every sample at the top or the bottom, with no pitch left of the note.
    EXPECT_NEAR(rms(noise), 0.25, 0.001);
    EXPECT_GT(test::rmsDifference(noise, sine), 0.2);
}

TEST(Opm, LfoVibratoAndTremolo) {
    const auto play = [](std::uint8_t sensitivity, std::uint8_t waveform) {
        Opm opm(kTuningClock);
        sineVoice(opm, 0, 0x4A, 0);
        opm.write(0xA0 + 24, 0x80); // AM on for C2
        opm.write(0x18, 0xC0);      // a few hertz
        opm.write(0x19, 0x7F);      // AM depth
        opm.write(0x19, 0xFF);      // PM depth
        opm.write(0x1B, waveform);
        opm.write(0x38, sensitivity);
        return leftChannel(render(opm, 56000));
    };
    const std::vector<float> plain = play(0x00, 2);
    for (std::uint8_t waveform = 0; waveform < 4; ++waveform) {
        const std::vector<float> vibrato = play(0x50, waveform); // PMS 5: 100 cents
        const std::vector<float> tremolo = play(0x01, waveform); // AMS 1
        EXPECT_GT(test::rmsDifference(vibrato, plain), 0.05) << static_cast<int>(waveform);
        EXPECT_LT(rms(tremolo), rms(plain) * 0.9) << static_cast<int>(waveform);
    }
}

TEST(Opm, MuteSilencesItsChannelOnly) {
    Opm opm(kTuningClock);
    sineVoice(opm, 1, 0x4A, 0);
    sineVoice(opm, 6, 0x5A, 0);
    opm.setMuted(1u << 1);
    const std::vector<float> left = leftChannel(render(opm, 30000));
    EXPECT_NEAR(cents(frequencyOf(left, opm.rate()), 880.0), 0.0, 3.0);
    opm.setMuted((1u << 1) | (1u << 6));
    EXPECT_EQ(rms(render(opm, 1000)), 0.0);
    opm.setMuted(0);
    EXPECT_GT(rms(render(opm, 1000)), 0.2);
}

} // namespace
} // namespace qz::chips
