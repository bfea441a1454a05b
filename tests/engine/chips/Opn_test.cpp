#include "chips/Opn.h"

#include "FmTestSupport.h"
#include "GmeRendering.h"
#include "support/Pitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qz::chips {
namespace {

using Model = Opn::Model;
using qz::test::cents;
using qz::test::peakFrequency;
using test::frequencyOf;
using test::leftChannel;
using test::rms;

constexpr double kOpnClock = 3993600.0;
constexpr double kOpnaClock = 7987200.0;
constexpr double kOpn2Clock = 7670453.0;
// The SSG's voices in the YM2608's mute mask: its volume 0 is not quite silent.
constexpr std::uint32_t kOpnaSsg = 0x1C0;

std::vector<float> render(Opn& opn, std::size_t frames) {
    std::vector<float> out(2 * frames);
    opn.render(out.data(), frames);
    return out;
}

struct Write {
    int port;
    int reg;
    int value;
};

// The writes that make channel c (0 to 5) one sine: algorithm 7 with only operator 4 heard.
std::vector<Write> sineWrites(int c, std::uint16_t fnumber, int block, int multiple = 1) {
    const int port = c / 3;
    const int slot = c % 3;
    std::vector<Write> writes;
    for (int offset : {0, 4, 8, 12}) {
        writes.push_back({port, 0x30 + offset + slot, multiple});
        writes.push_back({port, 0x40 + offset + slot, offset == 12 ? 0 : 127});
        writes.push_back({port, 0x50 + offset + slot, 31});
        writes.push_back({port, 0x80 + offset + slot, 0x0F});
    }
    writes.push_back({port, 0xB0 + slot, 7});
    writes.push_back({port, 0xB4 + slot, 0xC0});
    writes.push_back({port, 0xA4 + slot, (block << 3) | (fnumber >> 8)});
    writes.push_back({port, 0xA0 + slot, fnumber & 0xFF});
    writes.push_back({0, 0x28, 0x80 | (port << 2) | slot});
    return writes;
}

void sineVoice(Opn& opn, int c, std::uint16_t fnumber, int block, int multiple = 1) {
    for (const Write& w : sineWrites(c, fnumber, block, multiple)) {
        opn.write(w.port, w.reg, static_cast<std::uint8_t>(w.value));
    }
}

// Every model at the clocks machines give it plays a table of notes over its range at the pitch of
// the data sheets: F-number × 2^(block − 1) × fs / 2^20 times the multiple (0 is one half), where the
// sample rate fs is clock / 72 on the YM2203 and clock / 144 on the YM2608 and YM2612.
TEST(Opn, FnumberAndBlockGiveThePitchOfEachChip) {
    struct Clocked {
        Model model;
        double clock;
    };
    const Clocked chips[] = {
        {Model::Ym2203, kOpnClock}, {Model::Ym2203, 1228800.0},  {Model::Ym2608, kOpnaClock},
        {Model::Ym2608, 8000000.0}, {Model::Ym2612, kOpn2Clock}, {Model::Ym2612, 7600489.0},
    };
    struct Note {
        int channel;
        std::uint16_t fnumber;
        int block;
        int multiple;
    };
    const Note notes[] = {
        {0, 1200, 1, 1}, {1, 900, 2, 1}, {2, 1040, 3, 1}, {0, 1040, 4, 1}, {3, 1040, 2, 3},
        {4, 1500, 5, 1}, {5, 700, 6, 0}, {1, 618, 6, 2},  {2, 1040, 7, 1}, {0, 2000, 7, 1},
    };
    for (const Clocked& chip : chips) {
        const double rate = chip.clock / (chip.model == Model::Ym2203 ? 72 : 144);
        for (const Note& note : notes) {
            if (note.channel >= (chip.model == Model::Ym2203 ? 3 : 6)) {
                continue;
            }
            Opn opn(chip.model, chip.clock);
            EXPECT_NEAR(opn.rate(), rate, 1e-9);
            opn.write(0, 0x29, 0x80);
            opn.setMuted(chip.model == Model::Ym2203 ? 0x38 : chip.model == Model::Ym2608 ? kOpnaSsg : 0); // the SSG
            sineVoice(opn, note.channel, note.fnumber, note.block, note.multiple);
            const double expected = note.fnumber * std::exp2(note.block - 1) * rate / 1048576.0 *
                                    (note.multiple == 0 ? 0.5 : note.multiple);
            const std::vector<float> out = render(opn, static_cast<std::size_t>(rate / 5));
            EXPECT_NEAR(cents(peakFrequency(out, rate, 20, 16000), expected), 0.0, 20.0)
                << static_cast<int>(chip.model) << " at " << chip.clock << " Hz, channel " << note.channel
                << " expected " << expected;
            EXPECT_NEAR(rms(leftChannel(out)), 0.25 / std::sqrt(2.0), 0.01);
        }
    }
}

// The SSG sounds as a YM2149 at clock / 2 on the YM2203 and clock / 4 on the YM2608: clock / divider
// / (16 × period).
TEST(Opn, SsgTonePeriodsGiveThePitchOfEachChip) {
    const struct {
        Model model;
        double clock;
        double divider;
    } chips[] = {
        {Model::Ym2203, kOpnClock, 2},
        {Model::Ym2203, 1228800.0, 2},
        {Model::Ym2608, kOpnaClock, 4},
        {Model::Ym2608, 8000000.0, 4},
    };
    for (const auto& chip : chips) {
        for (int voice = 0; voice < 3; ++voice) {
            for (std::uint32_t period : {2000u, 568u, 284u, 142u, 36u, 18u}) {
                Opn opn(chip.model, chip.clock);
                opn.write(0, 2 * voice, static_cast<std::uint8_t>(period));
                opn.write(0, 2 * voice + 1, static_cast<std::uint8_t>(period >> 8));
                opn.write(0, 7, static_cast<std::uint8_t>(0x3F & ~(1 << voice)));
                opn.write(0, 8 + voice, 15);
                const std::vector<float> out = render(opn, static_cast<std::size_t>(opn.rate() / 5));
                const double expected = chip.clock / chip.divider / (16.0 * period);
                EXPECT_NEAR(cents(peakFrequency(out, opn.rate(), 10, 16000), expected), 0.0, 20.0)
                    << static_cast<int>(chip.model) << " at " << chip.clock << " Hz, voice " << voice << " period "
                    << period;
            }
        }
    }
}

// A VGM file of a YM2612 at `clock` that makes the writes and then waits `samples` of 44.1 kHz.
std::vector<std::uint8_t> ym2612Vgm(double clock, const std::vector<Write>& writes, std::uint32_t samples) {
    std::vector<std::uint8_t> vgm(0x40, 0);
    const auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            vgm[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    std::copy_n("Vgm ", 4, vgm.begin());
    put32(0x08, 0x150);
    put32(0x18, samples);
    put32(0x2C, static_cast<std::uint32_t>(clock));
    put32(0x34, 0x40 - 0x34);
    for (const Write& w : writes) {
        vgm.insert(vgm.end(), {static_cast<std::uint8_t>(0x52 + w.port), static_cast<std::uint8_t>(w.reg),
                               static_cast<std::uint8_t>(w.value)});
    }
    for (std::uint32_t left = samples; left > 0;) {
        const std::uint32_t wait = std::min<std::uint32_t>(left, 0xFFFF);
        vgm.insert(vgm.end(), {0x61, static_cast<std::uint8_t>(wait), static_cast<std::uint8_t>(wait >> 8)});
        left -= wait;
    }
    vgm.push_back(0x66);
    put32(0x04, static_cast<std::uint32_t>(vgm.size() - 4));
    return vgm;
}

// game-music-emu's own YM2612 plays the same writes at the same pitch as ours, over the range, on
// the Mega Drive's clocks.
TEST(Opn, Ym2612PlaysItsNotesAsGameMusicEmusDoes) {
    constexpr int kRate = 44100;
    const struct {
        int channel;
        std::uint16_t fnumber;
        int block;
        int multiple;
    } notes[] = {{0, 1200, 1, 1}, {1, 1040, 3, 1}, {2, 700, 4, 1}, {3, 1084, 4, 1}, {4, 1500, 5, 2}, {5, 644, 7, 1}};
    for (const double clock : {kOpn2Clock, 7600489.0}) {
        for (const auto& note : notes) {
            const std::vector<Write> writes = sineWrites(note.channel, note.fnumber, note.block, note.multiple);
            const std::vector<float> theirs =
                qz::test::renderWithGme(ym2612Vgm(clock, writes, kRate), kRate, kRate / 4);
            Opn opn(Model::Ym2612, clock);
            sineVoice(opn, note.channel, note.fnumber, note.block, note.multiple);
            const std::vector<float> ours = render(opn, static_cast<std::size_t>(opn.rate() / 4));
            const double expected = peakFrequency(theirs, kRate, 20, 16000, kRate / 40);
            EXPECT_NEAR(cents(peakFrequency(ours, opn.rate(), 20, 16000), expected), 0.0, 20.0)
                << clock << " Hz, channel " << note.channel << ", game-music-emu at " << expected << " Hz";
        }
    }
}

TEST(Opn, TimersOverflowAfterTheirPeriods) {
    // Timer A: 1024 - NA samples; timer B: 16 × (256 - NB); the status keeps the flag until reset.
    for (Model model : {Model::Ym2203, Model::Ym2608, Model::Ym2612}) {
        for (const auto& [na, nb] : {std::pair{0, 0}, std::pair{1000, 200}, std::pair{1023, 255}}) {
            Opn opn(model, kOpnaClock);
            opn.write(0, 0x24, static_cast<std::uint8_t>(na >> 2));
            opn.write(0, 0x25, static_cast<std::uint8_t>(na & 3));
            opn.write(0, 0x26, static_cast<std::uint8_t>(nb));
            opn.write(0, 0x27, 0x05); // run A, flag A
            const std::size_t periodA = 1024 - static_cast<std::size_t>(na);
            render(opn, periodA - 1);
            EXPECT_EQ(opn.status(), 0) << na;
            render(opn, 1);
            EXPECT_EQ(opn.status(), 1) << na;
            opn.write(0, 0x27, 0x15); // reset the flag, keep running
            EXPECT_EQ(opn.status(), 0);
            render(opn, periodA - 1);
            EXPECT_EQ(opn.status(), 0) << "reloads " << na;
            render(opn, 1);
            EXPECT_EQ(opn.status(), 1) << "reloads " << na;

            opn.write(0, 0x27, 0x3A); // B alone, both flags reset
            const std::size_t periodB = 16 * (256 - static_cast<std::size_t>(nb));
            render(opn, periodB - 1);
            EXPECT_EQ(opn.status(), 0) << nb;
            render(opn, 1);
            EXPECT_EQ(opn.status(), 2) << nb;
        }
    }
    // A running timer without its flag enabled leaves the status alone.
    Opn opn(Model::Ym2608, kOpnaClock);
    opn.write(0, 0x27, 0x03);
    render(opn, 5000);
    EXPECT_EQ(opn.status(), 0);
}

// A rhythm ROM in which one drum's part holds a loud repeating pattern and the rest is still.
std::vector<std::uint8_t> romWithDrum(std::size_t from, std::size_t to) {
    std::vector<std::uint8_t> rom(OpnaRhythm::kRomSize, 0x08); // the smallest steps up and down
    for (std::size_t i = from; i < to; ++i) {
        rom[i] = i % 8 < 4 ? 0x77 : 0xFF;
    }
    return rom;
}

std::vector<float> playDrums(std::span<const std::uint8_t> rom, std::uint8_t keys, std::uint32_t muted = 0) {
    Opn opn(Model::Ym2608, kOpnaClock, rom);
    opn.setMuted(muted | kOpnaSsg);
    opn.write(0, 0x11, 0x3F);
    for (int drum = 0; drum < 6; ++drum) {
        opn.write(0, 0x18 + drum, 0xDF);
    }
    opn.write(0, 0x10, keys);
    return render(opn, 20000);
}

TEST(Opn, RhythmReadsEachDrumFromTheRomAndIsSilentWithoutIt) {
    // The bass drum lies at bytes 0 to 0x1BF, the snare at kOpnaSsg to 0x43F.
    const std::vector<std::uint8_t> bassDrum = romWithDrum(0x000, kOpnaSsg);
    const std::vector<std::uint8_t> snare = romWithDrum(kOpnaSsg, 0x440);
    EXPECT_GT(rms(playDrums(bassDrum, 0x01)), 0.005);
    EXPECT_LT(rms(playDrums(bassDrum, 0x02)), 0.0002);
    EXPECT_GT(rms(playDrums(snare, 0x02)), 0.005);
    EXPECT_LT(rms(playDrums(snare, 0x01)), 0.0002);
    // Key off by the dump bit, mute of the rhythm channel, and no ROM at all: silence, no error.
    EXPECT_EQ(rms(playDrums(snare, 0x82)), 0.0);
    EXPECT_EQ(rms(playDrums(snare, 0x02, 1u << 9)), 0.0);
    EXPECT_EQ(rms(playDrums({}, 0x3F)), 0.0);
    EXPECT_FALSE(Opn(Model::Ym2608, kOpnaClock).hasRhythmRom());
    const std::vector<std::uint8_t> wrongSize(100, 0x77);
    EXPECT_EQ(rms(playDrums(wrongSize, 0x3F)), 0.0);
}

TEST(Opn, AdpcmBPlaysWhatWasWrittenToItsMemory) {
    const auto play = [](std::uint32_t muted) {
        Opn opn(Model::Ym2608, kOpnaClock);
        opn.setMuted(muted | kOpnaSsg);
        // Store 4 KiB from address 0 with the 8-bit bus (units of 32 bytes): stop at 127.
        const std::pair<int, int> setup[] = {{0x01, 0x02}, {0x02, 0}, {0x03, 0}, {0x04, 127}, {0x05, 0}, {0x00, 0x60}};
        for (const auto& [reg, value] : setup) {
            opn.write(1, reg, static_cast<std::uint8_t>(value));
        }
        for (int i = 0; i < 4096; ++i) {
            opn.write(1, 0x08, i % 16 < 8 ? 0x77 : 0xFF);
        }
        // Play it at a quarter of the FM rate, full level, both sides.
        const std::pair<int, int> start[] = {{0x00, 0x01}, {0x01, 0xC2}, {0x09, 0x00},
                                             {0x0A, 0x40}, {0x0B, 0xFF}, {0x00, 0xA0}};
        for (const auto& [reg, value] : start) {
            opn.write(1, reg, static_cast<std::uint8_t>(value));
        }
        return render(opn, 40000);
    };
    const std::vector<float> out = play(0);
    // 8192 nibbles at a quarter of the rate last 32768 samples, then the voice stops.
    EXPECT_GT(rms(std::vector<float>(out.begin(), out.begin() + 2 * 32000)), 0.01);
    EXPECT_EQ(rms(std::vector<float>(out.begin() + 2 * 33000, out.end())), 0.0);
    EXPECT_EQ(rms(play(1u << 10)), 0.0);
}

TEST(Opn, Ym2612DacReplacesChannelSix) {
    Opn opn(Model::Ym2612, kOpn2Clock);
    sineVoice(opn, 5, 1000, 4);
    opn.write(0, 0x2B, 0x80);
    opn.write(0, 0x2A, 0xC0);
    std::vector<float> out = render(opn, 100);
    EXPECT_FLOAT_EQ(out[198], 64.0f * 64 / 32768);
    opn.write(0, 0x2A, 0x40);
    out = render(opn, 1);
    EXPECT_FLOAT_EQ(out[0], -64.0f * 64 / 32768);
    opn.setMuted(1u << 5);
    EXPECT_EQ(render(opn, 1)[0], 0.0f);
    opn.setMuted(0);
    opn.write(0, 0x2B, 0x00); // the channel's FM is back
    EXPECT_GT(rms(render(opn, 2000)), 0.1);
}

TEST(Opn, MuteMaskFollowsTheChannelOrderOfEachChip) {
    // YM2203: FM 1 to 3, then SSG 1 to 3.
    Opn opn(Model::Ym2203, kOpnClock);
    sineVoice(opn, 1, 1040, 4);
    opn.write(0, 0x02, 100);
    opn.write(0, 0x07, 0x3D);
    opn.write(0, 0x09, 15);
    const double both = rms(render(opn, 20000));
    opn.setMuted(1u << 1);
    const double ssgOnly = rms(render(opn, 20000));
    opn.setMuted(1u << 4);
    const double fmOnly = rms(render(opn, 20000));
    opn.setMuted((1u << 1) | (1u << 4));
    EXPECT_LT(rms(render(opn, 2000)), 1e-6); // what is left of the SSG's coupling
    EXPECT_GT(ssgOnly, 0.05);
    EXPECT_NEAR(fmOnly, 0.177, 0.01);
    EXPECT_GT(both, fmOnly);

    // The YM2608 plays channels 4 to 6 only in its six-channel mode.
    Opn opna(Model::Ym2608, kOpnaClock);
    opna.setMuted(kOpnaSsg);
    sineVoice(opna, 4, 1040, 4);
    EXPECT_EQ(rms(render(opna, 2000)), 0.0);
    opna.write(0, 0x29, 0x80);
    EXPECT_GT(rms(render(opna, 2000)), 0.1);
    opna.setMuted(kOpnaSsg | (1u << 4));
    EXPECT_EQ(rms(render(opna, 2000)), 0.0);
}

TEST(Opn, LfoVibratoAndTremolo) {
    // LFO at its fastest setting, channel 1 at vibrato depth 7 (80 cents) or tremolo depth 3.
    const auto play = [](std::uint8_t sensitivity, bool amOn) {
        Opn opn(Model::Ym2608, kOpnaClock);
        opn.setMuted(kOpnaSsg);
        sineVoice(opn, 0, 1040, 4);
        if (amOn) {
            opn.write(0, 0x6C, 0x80);
        }
        opn.write(0, 0x22, 0x0F);
        opn.write(0, 0xB4, static_cast<std::uint8_t>(0xC0 | sensitivity));
        return leftChannel(render(opn, 55467));
    };
    const std::vector<float> plain = play(0, false);
    const std::vector<float> vibrato = play(0x07, false);
    const std::vector<float> tremolo = play(0x30, true);
    EXPECT_NEAR(cents(frequencyOf(vibrato, kOpnaClock / 144), frequencyOf(plain, kOpnaClock / 144)), 0.0, 3.0);
    EXPECT_GT(test::rmsDifference(vibrato, plain), 0.05);
    EXPECT_LT(rms(tremolo), rms(plain) * 0.8);
    EXPECT_GT(rms(tremolo), rms(plain) * 0.3);
}

} // namespace
} // namespace qz::chips
