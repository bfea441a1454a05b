/*
 * Keys voices on through the chip's registers and compares what tick() puts out with patterns,
 * ratios and pitches worked out beforehand. Each test builds a sample ROM in memory, sets voices
 * up with start(), collects stereo frames with run() and then looks at levels or at the measured
 * frequency. In each test the ROM vector is declared before the chip and so outlives it.
 */
#include "chips/QsoundVoices.h"

#include "support/Pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qz::chips {
namespace {

// Register values for one voice, with defaults that play at the centre of the mix, so a test names
// just what it changes. index has no default and must be given.
struct Voice {
    int index;
    std::uint16_t bank = 0x8000;
    std::uint16_t address = 0;
    std::uint16_t rate = 0x1000;
    std::uint16_t loop = 0;
    std::uint16_t end = 0xFFFF;
    std::uint16_t volume = 0x1000;
    std::uint16_t pan = 0x120;
};

// Writes the bank, then registers 1 to 6 of the voice's own block, then the pan. For index 3 these
// are register 16, registers 25 to 30 and register 0x83; for index 0 the bank wraps round to
// register 120, in the last block.
void start(QsoundVoices& chip, const Voice& v) {
    // Each voice's block begins with the bank of the voice after it.
    chip.write(static_cast<std::uint8_t>(8 * ((v.index + 15) % 16)), v.bank);
    // The order is the register order, as values[reg - 1] goes to register reg. The fixed 0x8000
    // in third place is the starting phase, half a sample.
    const std::uint16_t values[] = {v.address, v.rate, 0x8000, v.loop, v.end, v.volume};
    for (int reg = 1; reg <= 6; ++reg) {
        chip.write(static_cast<std::uint8_t>(8 * v.index + reg), values[reg - 1]);
    }
    chip.write(static_cast<std::uint8_t>(0x80 + v.index), v.pan);
}

std::vector<std::pair<int, int>> run(QsoundVoices& chip, int ticks) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < ticks; ++i) {
        // Zeroed for each tick, so that a frame holds nothing of the one before.
        std::int16_t left = 0;
        std::int16_t right = 0;
        chip.tick(left, right);
        out.emplace_back(left, right);
    }
    return out;
}

std::vector<int> lefts(const std::vector<std::pair<int, int>>& frames) {
    std::vector<int> out;
    for (const auto& frame : frames) {
        out.push_back(frame.first);
    }
    return out;
}

// Four samples in bank 1 and one in bank 0 where a voice would land with the wrong bank.
std::vector<std::uint8_t> rom() {
    // Bank 1 begins at byte 0x10000, so address 0x10 there is byte 0x10010, the first of 10, 20,
    // 30, 40. The same address in bank 0 holds 99, which no pattern would match.
    std::vector<std::uint8_t> bytes(0x10100);
    bytes[0x10] = 99;
    for (int i = 0; i < 4; ++i) {
        bytes[0x10010 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(10 * (i + 1));
    }
    return bytes;
}

TEST(QsoundVoices, PlaysItsBankAtItsRateAndLoops) {
    const std::vector<std::uint8_t> samples = rom();
    const struct {
        std::uint16_t rate;
        std::vector<int> pattern; // in tenths of the first sample's output
    } cases[] = {
        {0x1000, {1, 2, 3, 4, 1, 2, 3, 4, 1}},
        {0x0800, {1, 2, 2, 3, 3, 4, 4, 1, 1}}, // the phase starts half way, then each sample twice
        {0x2000, {1, 3, 1, 3, 1, 3, 1, 3, 1}},
    };
    for (const auto& c : cases) {
        QsoundVoices chip(samples);
        // end lies just past the fourth sample and loop is the distance to step back: 0x14 - 4 is
        // 0x10 again. At rate 0x2000 the position runs 0.5, 2.5, then 4.5, which falls back to
        // 0.5, so samples 1 and 3 alternate.
        start(chip, {.index = 3, .bank = 0x8001, .address = 0x10, .rate = c.rate, .loop = 4, .end = 0x14});
        const std::vector<int> out = lefts(run(chip, 9));
        // Each tick is compared with a multiple of the first, so a silent voice would otherwise
        // pass.
        ASSERT_NE(out[0], 0);
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(out[i], out[0] * c.pattern[i], 2) << c.rate << " tick " << i;
        }
    }
}

TEST(QsoundVoices, VolumePanAndMuteShapeTheMix) {
    const std::vector<std::uint8_t> samples = rom();
    // Plays one tick of one voice on a fresh chip, so no call affects the next. The voice is a
    // copy, moved here to the sample of value 10 in bank 1.
    const auto level = [&](Voice voice, std::uint16_t muted = 0) {
        QsoundVoices chip(samples);
        chip.setMuted(muted);
        voice.bank = 0x8001;
        voice.address = 0x10;
        start(chip, voice);
        return run(chip, 1).front();
    };
    const auto centre = level({.index = 0});
    EXPECT_EQ(centre.first, centre.second);
    EXPECT_GT(centre.first, 0);
    const auto left = level({.index = 0, .pan = 0x110});
    EXPECT_EQ(left.second, 0);
    EXPECT_NEAR(left.first, centre.first * 1.4142, 2);     // equal power
    EXPECT_EQ(level({.index = 0, .pan = 0x160}).first, 0); // the pan without the positional effect
    EXPECT_EQ(level({.index = 0, .pan = 0x150}), centre);
    const auto louder = level({.index = 0, .volume = 0x2000});
    EXPECT_NEAR(louder.first, 2 * centre.first, 1);
    // As a signed 16-bit number 0xF000 is -0x1000: the default volume with its sign turned.
    const auto inverted = level({.index = 0, .volume = 0xF000});
    EXPECT_NEAR(inverted.first, -centre.first, 1);
    EXPECT_EQ(level({.index = 0}, 0x0001), std::make_pair(0, 0));
    // Bit 0 belongs to voice 0, so this mask mutes the other fifteen and must change nothing.
    EXPECT_EQ(level({.index = 0}, 0xFFFE), centre);
}

TEST(QsoundVoices, SixteenVoicesMixAndSaturate) {
    std::vector<std::uint8_t> samples(0x100, 0x7F);
    QsoundVoices chip(samples);
    for (int index = 0; index < QsoundVoices::kVoices; ++index) {
        // Sixteen voices near full volume add up past 16 bits; the mix has to stop at 32767 rather
        // than wrap to a negative value.
        start(chip, {.index = index, .volume = 0x7FFF});
    }
    EXPECT_EQ(run(chip, 1).front(), std::make_pair(32767, 32767));
    chip.reset();
    EXPECT_EQ(run(chip, 1).front(), std::make_pair(0, 0));
}

TEST(QsoundVoices, SamplesBeyondTheRomAreSilent) {
    const std::vector<std::uint8_t> samples = rom();
    QsoundVoices chip(samples);
    // Bank 0xFF with address 0xFFF0 is offset 0xFFFFF0, far past the ROM's 0x10100 bytes.
    start(chip, {.index = 5, .bank = 0x80FF, .address = 0xFFF0, .rate = 0x7FFF, .loop = 0, .end = 0});
    for (const auto& frame : run(chip, 64)) {
        EXPECT_EQ(frame, std::make_pair(0, 0));
    }
}

// The chip's documented pitch register: 0x1000 steps one sample per output sample, at the DSP's
// 60 MHz / 2496 = 24038.46 Hz, and the pitch scales with it. A looped sine of n samples at register
// value r thus sounds at 24038.46 × r / 4096 / n Hz, over a table spanning the voices' range.
TEST(QsoundVoices, PitchRegisterSetsTheFrequencyOfALoopedSample) {
    constexpr double kOutputRate = 60000000.0 / 2496;
    const struct {
        std::uint16_t length; // samples of one sine period
        std::uint16_t rate;
    } rows[] = {
        {256, 0x0200}, {256, 0x0800}, {128, 0x1000}, {64, 0x0C00}, {64, 0x1000},
        {32, 0x1000},  {32, 0x1800},  {16, 0x2000},  {16, 0x3000}, {8, 0x1800},
    };
    for (const auto& row : rows) {
        std::vector<std::uint8_t> samples(0x10000 + row.length);
        for (std::size_t i = 0; i < row.length; ++i) {
            samples[0x10000 + i] = static_cast<std::uint8_t>(
                std::lround(100 * std::sin(2 * std::numbers::pi * static_cast<double>(i) / row.length)));
        }
        QsoundVoices chip(samples);
        start(chip,
              {.index = 7, .bank = 0x8001, .address = 0, .rate = row.rate, .loop = row.length, .end = row.length});
        std::vector<float> out;
        for (const auto& [left, right] : run(chip, static_cast<int>(kOutputRate / 4))) {
            out.push_back(static_cast<float>(left) / 32768);
            out.push_back(static_cast<float>(right) / 32768);
        }
        // For 256 samples at 0x0200 this is 24038.46 / 8 / 256 = 11.7 Hz, just above the 10 Hz
        // where the peak search starts; the highest rows give about 4507 Hz.
        const double expected = kOutputRate * row.rate / 4096.0 / row.length;
        EXPECT_NEAR(test::cents(test::peakFrequency(out, kOutputRate, 10, 12000), expected), 0.0, 20.0)
            << row.length << " samples at " << row.rate;
    }
}

} // namespace
} // namespace qz::chips
