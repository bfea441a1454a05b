#include "chips/Psg.h"

#include "GmeRendering.h"
#include "support/Pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qz::chips {
namespace {

using Model = Psg::Model;

constexpr double kClock = 2000000.0;
constexpr double kStepRate = kClock / 8; // one output frame per chip step

std::vector<float> leftOf(Psg& psg, std::size_t frames) {
    std::vector<float> stereo(2 * frames);
    psg.render(stereo.data(), frames);
    std::vector<float> left(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = stereo[2 * i];
    }
    return left;
}

// Voice A alone: tone and noise as asked, a fixed volume or the envelope. The others are muted, as
// the YM2149's volume 0 is not quite silent.
void soloA(Psg& psg, bool tone, bool noise, std::uint8_t amplitude) {
    psg.setMuted(0b110);
    psg.write(7, static_cast<std::uint8_t>(0x36 | (tone ? 0 : 0x01) | (noise ? 0 : 0x08)));
    psg.write(8, amplitude);
}

void setTone(Psg& psg, int voice, std::uint32_t period) {
    psg.write(2 * voice, static_cast<std::uint8_t>(period));
    psg.write(2 * voice + 1, static_cast<std::uint8_t>(period >> 8));
}

double decibels(double ratio) {
    return 20 * std::log10(ratio);
}

TEST(Psg, VolumeCurvesOfBothChips) {
    for (Model model : {Model::Ay8910, Model::Ym2149}) {
        EXPECT_EQ(Psg::level(model, 0), 0.0f);
        EXPECT_FLOAT_EQ(Psg::level(model, 31), 1.0f);
        // Fixed volumes fall by 3 dB a step and are the same on both chips.
        for (int v = 1; v < 15; ++v) {
            EXPECT_NEAR(decibels(Psg::level(model, 2 * v + 1) / Psg::level(model, 2 * v + 3)), -3.0, 1e-4) << v;
        }
    }
    EXPECT_NEAR(Psg::level(Model::Ym2149, 15), 0.0631, 1e-4); // volume 7: -24 dB
    EXPECT_NEAR(Psg::level(Model::Ym2149, 3), 0.00794, 1e-5); // volume 1: -42 dB
    EXPECT_NEAR(Psg::level(Model::Ym2149, 1), 0.00562, 1e-5); // volume 0 is not quite silent
    EXPECT_EQ(Psg::level(Model::Ay8910, 1), 0.0f);
    // The YM2149's envelope has the steps between: 1.5 dB each; the AY's repeats each level twice.
    for (int index = 2; index < 32; ++index) {
        EXPECT_NEAR(decibels(Psg::level(Model::Ym2149, index - 1) / Psg::level(Model::Ym2149, index)), -1.5, 1e-4);
        EXPECT_EQ(Psg::level(Model::Ay8910, index), Psg::level(Model::Ay8910, index | 1)) << index;
    }
}

// A voice with tone and noise switched off holds its level, so its output is the curve itself.
TEST(Psg, RenderedLevelFollowsTheVolumeRegister) {
    const struct {
        Model model;
        std::uint8_t volume;
        double expected;
    } cases[] = {
        {Model::Ym2149, 15, 1.0 / 3},    {Model::Ym2149, 12, 0.3548 / 3}, {Model::Ym2149, 1, 0.00794 / 3},
        {Model::Ym2149, 0, 0.00562 / 3}, {Model::Ay8910, 15, 1.0 / 3},    {Model::Ay8910, 12, 0.3548 / 3},
        {Model::Ay8910, 0, 0.0},
    };
    for (const auto& c : cases) {
        Psg psg(c.model, kClock, 44100);
        soloA(psg, false, false, c.volume);
        const auto out = leftOf(psg, 100);
        EXPECT_NEAR(out.front(), c.expected, 1e-4) << int(c.volume);
        EXPECT_NEAR(out.back(), c.expected, 1e-4) << int(c.volume);
    }
}

TEST(Psg, ToneRegistersGiveTheirPitch) {
    const struct {
        double clock;
        std::uint32_t period;
        double hz;
    } cases[] = {
        {2000000, 284, 440.14}, {2000000, 142, 880.28}, {1773400, 252, 439.83},
        {1000000, 4095, 15.26}, {2000000, 1, 125000},   {2000000, 0, 125000}, // 0 acts as 1
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.clock / (16.0 * std::max(c.period, 1u)), c.hz, 0.01);
        // At one frame per step each half wave lasts exactly `period` frames.
        Psg exact(Model::Ym2149, c.clock, c.clock / 8);
        soloA(exact, true, false, 15);
        setTone(exact, 0, c.period);
        const std::size_t half = std::max(c.period, 1u);
        const auto out = leftOf(exact, 8 * half);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const bool high = (i / half) % 2 == 1; // the first toggle goes up
            ASSERT_EQ(out[i] > 0.1f, high) << c.period << " at " << i;
        }
    }
}

// At an ordinary output rate, every voice of both chips at the clocks machines give them plays a
// table of periods over the whole range at the data sheets' clock / (16 × period).
TEST(Psg, TonePeriodsSoundAtTheDataSheetPitchOverTheRange) {
    constexpr double kRate = 44100;
    for (Model model : {Model::Ay8910, Model::Ym2149}) {
        for (double clock : {1000000.0, 1773400.0, 1789772.0, 2000000.0}) {
            int voice = 0;
            for (std::uint32_t period : {4095u, 3000u, 2000u, 1000u, 500u, 284u, 142u, 71u, 36u, 18u, 9u}) {
                voice = (voice + 1) % 3;
                Psg psg(model, clock, kRate);
                psg.write(7, static_cast<std::uint8_t>(0x3F & ~(1 << voice)));
                psg.write(8 + voice, 15);
                setTone(psg, voice, period);
                std::vector<float> out(2 * static_cast<std::size_t>(kRate / 4));
                psg.render(out.data(), out.size() / 2);
                const double expected = clock / (16.0 * period);
                EXPECT_NEAR(test::cents(test::peakFrequency(out, kRate, 10, 20000), expected), 0.0, 20.0)
                    << static_cast<int>(model) << " at " << clock << " Hz, voice " << voice << " period " << period;
            }
        }
    }
}

// An MSX music file (KSS) whose init routine writes the PSG's registers through the MSX's ports
// 0xA0 and 0xA1 and returns; its play routine does nothing.
std::vector<std::uint8_t> msxPsgFile(const std::vector<std::pair<int, int>>& writes) {
    constexpr std::uint16_t kLoad = 0x4000;
    std::vector<std::uint8_t> code = {0xC9}; // play: ret
    for (const auto& [reg, value] : writes) {
        // ld a,reg; out (0xA0),a; ld a,value; out (0xA1),a
        code.insert(code.end(), {0x3E, static_cast<std::uint8_t>(reg), 0xD3, 0xA0, 0x3E,
                                 static_cast<std::uint8_t>(value), 0xD3, 0xA1});
    }
    code.push_back(0xC9);
    std::vector<std::uint8_t> file = {'K', 'S', 'C', 'C'};
    const std::uint16_t header[] = {kLoad, static_cast<std::uint16_t>(code.size()), kLoad + 1, kLoad};
    for (std::uint16_t value : header) {
        file.push_back(static_cast<std::uint8_t>(value));
        file.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    file.insert(file.end(), {0, 0, 0, 0}); // no banks, no sound chips beyond the PSG
    file.insert(file.end(), code.begin(), code.end());
    return file;
}

// game-music-emu's own AY-3-8910, the MSX's PSG at 3579545 / 2 Hz, plays the same register writes
// at the same pitch as ours, over the range.
TEST(Psg, TonesSoundAsGameMusicEmusPsgPlaysThem) {
    constexpr int kRate = 44100;
    constexpr double kMsxClock = 3579545.0 / 2;
    for (std::uint32_t period : {3000u, 1000u, 500u, 254u, 127u, 64u, 32u, 16u}) {
        const std::vector<std::pair<int, int>> writes = {
            {0, static_cast<int>(period & 0xFF)}, {1, static_cast<int>(period >> 8)}, {7, 0xBE}, {8, 15}};
        const std::vector<float> theirs = test::renderWithGme(msxPsgFile(writes), kRate, kRate / 4);
        Psg psg(Model::Ay8910, kMsxClock, kRate);
        for (const auto& [reg, value] : writes) {
            psg.write(reg, static_cast<std::uint8_t>(value));
        }
        std::vector<float> ours(2 * kRate / 4);
        psg.render(ours.data(), ours.size() / 2);
        const double expected = test::peakFrequency(theirs, kRate, 10, 20000, kRate / 40);
        EXPECT_NEAR(test::cents(test::peakFrequency(ours, kRate, 10, 20000), expected), 0.0, 20.0)
            << "period " << period << ", game-music-emu at " << expected << " Hz";
    }
}

TEST(Psg, CoarseTuneKeepsFourBitsAndReadsBack) {
    Psg psg(Model::Ym2149, kClock, 48000);
    psg.write(1, 0xFF);
    psg.write(6, 0xFF);
    psg.write(8, 0xFF);
    psg.write(13, 0xFF);
    psg.write(7, 0xC0);
    psg.write(16, 0x55);
    EXPECT_EQ(psg.read(1), 0x0F);
    EXPECT_EQ(psg.read(6), 0x1F);
    EXPECT_EQ(psg.read(8), 0x1F);
    EXPECT_EQ(psg.read(13), 0x0F);
    EXPECT_EQ(psg.read(7), 0xC0);
    EXPECT_EQ(psg.read(16), 0);
    psg.reset();
    EXPECT_EQ(psg.read(1), 0);
}

// The first ramps of every shape, at one frame per envelope step: '\' falls from index 31 to 0,
// '/' rises, '_' holds 0 and '^' holds 31.
TEST(Psg, SixteenEnvelopeShapes) {
    const char* shapes[16] = {"\\__",   "\\__", "\\__",  "\\__", "/__", "/__", "/__",  "/__",
                              "\\\\\\", "\\__", "\\/\\", "\\^^", "///", "/^^", "/\\/", "/__"};
    for (Model model : {Model::Ay8910, Model::Ym2149}) {
        for (std::uint8_t shape = 0; shape < 16; ++shape) {
            Psg psg(model, kClock, kStepRate);
            soloA(psg, false, false, 0x10);
            psg.write(11, 1);
            psg.write(13, shape);
            const auto out = leftOf(psg, 96);
            for (std::size_t i = 0; i < out.size(); ++i) {
                const int step = static_cast<int>(i % 32);
                const char part = shapes[shape][i / 32];
                const int index = part == '\\' ? 31 - step : part == '/' ? step : part == '^' ? 31 : 0;
                ASSERT_FLOAT_EQ(out[i], Psg::level(model, index) / 3) << "shape " << int(shape) << " at " << i;
            }
        }
    }
}

// A whole ramp takes 256 × period clocks, and writing the shape register restarts it.
TEST(Psg, EnvelopePeriodAndRestart) {
    for (std::uint32_t period : {1u, 3u, 250u, 0x1234u}) {
        Psg psg(Model::Ym2149, kClock, kStepRate);
        soloA(psg, false, false, 0x10);
        psg.write(11, static_cast<std::uint8_t>(period));
        psg.write(12, static_cast<std::uint8_t>(period >> 8));
        psg.write(13, 0x0C); // rising saw
        const auto out = leftOf(psg, 64 * period + 1);
        const std::size_t ramp = 32 * period; // frames of 8 clocks
        EXPECT_EQ(out[0], out[ramp]) << period;
        EXPECT_EQ(out[ramp - 1], Psg::level(Model::Ym2149, 31) / 3) << period;
        EXPECT_EQ(out[ramp], 0.0f) << period;
        EXPECT_LT(out[ramp - period - 1], out[ramp - 1]) << period;
    }
    Psg psg(Model::Ym2149, kClock, kStepRate);
    soloA(psg, false, false, 0x10);
    psg.write(11, 1);
    psg.write(13, 0x0D); // rise and hold at the top
    leftOf(psg, 100);
    psg.write(13, 0x0D);
    EXPECT_EQ(leftOf(psg, 1)[0], 0.0f);
}

// The noise shifts every 2 × period steps and repeats after 2^17 - 1 shifts.
TEST(Psg, NoisePeriod) {
    for (std::uint8_t period : {1, 5, 31}) {
        Psg psg(Model::Ym2149, kClock, kStepRate);
        soloA(psg, false, true, 15);
        psg.write(6, period);
        const std::size_t shift = 2u * period;
        const auto out = leftOf(psg, 4000 * shift);
        std::size_t run = 1;
        std::size_t shortest = out.size();
        bool changed = false;
        for (std::size_t i = 1; i < out.size(); ++i) {
            if (out[i] == out[i - 1]) {
                ++run;
                continue;
            }
            if (changed) { // the first run began before the first frame
                ASSERT_EQ(run % shift, 0u) << int(period) << " at " << i;
                shortest = std::min(shortest, run);
            }
            changed = true;
            run = 1;
        }
        EXPECT_EQ(shortest, shift) << int(period);
    }
    Psg psg(Model::Ay8910, kClock, kStepRate);
    soloA(psg, false, true, 15);
    psg.write(6, 1);
    const std::size_t sequence = 2 * ((1u << 17) - 1);
    const auto out = leftOf(psg, sequence + 2000);
    for (std::size_t i = 0; i < 2000; ++i) {
        ASSERT_EQ(out[i], out[i + sequence]) << i;
    }
    EXPECT_NE(std::vector<float>(out.begin(), out.begin() + 2000),
              std::vector<float>(out.begin() + 1000, out.begin() + 3000));
}

TEST(Psg, MixerPanAndMute) {
    Psg psg(Model::Ym2149, kClock, 48000);
    psg.write(7, 0x3F); // every tone and noise off: each voice holds its level
    psg.write(8, 15);
    psg.write(9, 12);
    psg.write(10, 7);
    const float a = Psg::level(Model::Ym2149, 31) / 3;
    const float b = Psg::level(Model::Ym2149, 25) / 3;
    const float c = Psg::level(Model::Ym2149, 15) / 3;
    psg.setPan(0, 1.0f, 0.0f);
    psg.setPan(2, 0.25f, 0.75f);
    const struct {
        std::uint32_t mask;
        float left;
        float right;
    } cases[] = {
        {0, a + b + 0.25f * c, b + 0.75f * c},
        {1, b + 0.25f * c, b + 0.75f * c},
        {2, a + 0.25f * c, 0.75f * c},
        {4, a + b, b},
        {7, 0, 0},
    };
    for (const auto& m : cases) {
        psg.setMuted(m.mask);
        std::vector<float> out(2 * 10);
        psg.render(out.data(), 10);
        EXPECT_NEAR(out[18], m.left, 1e-6) << m.mask;
        EXPECT_NEAR(out[19], m.right, 1e-6) << m.mask;
    }
}

// A tone above what the output rate can carry is averaged into half its level instead of folding
// back as a false pitch.
TEST(Psg, OutputFramesAverageTheSteps) {
    Psg psg(Model::Ym2149, kClock, 44100);
    soloA(psg, true, false, 15);
    setTone(psg, 0, 1);
    const auto out = leftOf(psg, 2000);
    for (std::size_t i = 1; i < out.size(); ++i) {
        ASSERT_NEAR(out[i], 1.0 / 6, 0.012) << i;
    }
    EXPECT_THROW(Psg(Model::Ym2149, 0, 44100), std::invalid_argument);
    EXPECT_THROW(Psg(Model::Ym2149, kClock, 0), std::invalid_argument);
}

} // namespace
} // namespace qz::chips
