#include "decoders/chip/S98Decoder.h"

#include "S98Files.h"
#include "core/DecoderRegistry.h"
#include "support/Pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace qz {
namespace {

using test::Bytes;
using test::describe;
using test::makeS98;
using test::peak;
using test::renderFrames;
using test::S98Spec;
using test::sourceOf;
using test::textBytes;

constexpr std::int32_t kRate = 48000;

double level(const std::vector<float>& stereo, double hz) {
    return test::toneLevel(stereo, hz, kRate);
}

std::unique_ptr<Decoder> open(const S98Spec& spec) {
    return S98DecoderFactory().open(sourceOf("song.s98", makeS98(spec)), OutputSpec{kRate});
}

// Three PSGs, each with one voice at 440, 625 and 833.3 Hz from its own clock: a YM2149 at 2 MHz, an
// AY-3-8910 at 1 MHz and the SSG of a YM2203 at 4 MHz, which sounds as a YM2149 at half of it.
// Three seconds.
S98Spec threePsgs() {
    S98Spec spec;
    spec.devices = {{1, 2000000}, {15, 1000000}, {2, 4000000}};
    spec.tag = textBytes("[S98]title=Three\nartist=Quaverlark\n");
    spec.stream.tone(0, 0, 284).tone(1, 1, 100, 0x3D).tone(2, 2, 150, 0x3B).wait(3000).end();
    return spec;
}

TEST(S98Decoder, ProbeLooksAtTheMagicOnly) {
    const Bytes log = makeS98(threePsgs());
    Bytes prefix(log.begin(), log.begin() + 40); // the offsets point beyond it
    Bytes wrongVersion = log;
    wrongVersion[3] = '4';
    S98DecoderFactory factory;
    EXPECT_EQ(factory.probe(sourceOf("a.s98", log)), 80);
    EXPECT_EQ(factory.probe(sourceOf("a.s98", prefix)), 80);
    EXPECT_EQ(factory.probe(sourceOf("a.s98", wrongVersion)), 0);
    EXPECT_EQ(factory.probe(sourceOf("a.s98", Bytes(log.begin(), log.begin() + 31))), 0);
    try {
        factory.open(sourceOf("a.s98", prefix), OutputSpec{kRate});
        ADD_FAILURE() << "opened a prefix";
    } catch (const DecoderError& error) {
        EXPECT_STREQ(error.what(), "non è un S98");
    }
}

TEST(S98Decoder, SeveralChipsPlayAtTheirClocks) {
    auto decoder = open(threePsgs());
    EXPECT_EQ(describe(decoder->info()), describe({.backend = "s98",
                                                   .format = "S98 v3",
                                                   .player = "chip emulati: YM2149, AY-3-8910, YM2203",
                                                   .platform = "pc98",
                                                   .title = "Three",
                                                   .author = "Quaverlark",
                                                   .duration = 3.0}));
    EXPECT_EQ(decoder->channels(),
              (std::vector<std::string>{"YM2149 SSG 1", "YM2149 SSG 2", "YM2149 SSG 3", "AY-3-8910 SSG 1",
                                        "AY-3-8910 SSG 2", "AY-3-8910 SSG 3", "YM2203 FM 1", "YM2203 FM 2",
                                        "YM2203 FM 3", "YM2203 SSG 1", "YM2203 SSG 2", "YM2203 SSG 3"}));
    const auto out = renderFrames(*decoder, 4 * kRate);
    EXPECT_EQ(out.size(), 2u * 3 * kRate);
    for (double hz : {440.14, 625.0, 833.33}) {
        EXPECT_GT(level(out, hz), 0.01) << hz;
    }
    EXPECT_LT(level(out, 530), 0.001);
    std::vector<float> after(2);
    EXPECT_EQ(decoder->render(after.data(), 1), 0u);
}

// Channel indexes count through the chips; a mute survives seeks and restarts.
TEST(S98Decoder, MutingCountsThroughTheChips) {
    const struct {
        std::int32_t channel;
        double silenced;
    } cases[] = {{0, 440.14}, {4, 625.0}, {11, 833.33}};
    for (const auto& c : cases) {
        auto decoder = open(threePsgs());
        decoder->setChannelMuted(c.channel, true);
        decoder->setChannelMuted(99, true);
        decoder->setChannelMuted(-1, true);
        EXPECT_LT(level(renderFrames(*decoder, kRate / 2), c.silenced), 0.0005) << c.channel;
        decoder->seek(1.0);
        EXPECT_LT(level(renderFrames(*decoder, kRate / 2), c.silenced), 0.0005) << c.channel;
        decoder->selectSubsong(0);
        const auto out = renderFrames(*decoder, kRate / 2);
        EXPECT_LT(level(out, c.silenced), 0.0005) << c.channel;
        for (double hz : {440.14, 625.0, 833.33}) {
            if (hz != c.silenced) {
                EXPECT_GT(level(out, hz), 0.005) << c.channel << " " << hz;
            }
        }
        decoder->setChannelMuted(c.channel, false);
        EXPECT_GT(level(renderFrames(*decoder, kRate / 2), c.silenced), 0.005) << c.channel;
    }
}

TEST(S98Decoder, DefaultDeviceAndUnsupportedChips) {
    S98Spec v0;
    v0.version = 0;
    v0.stream.tone(0, 0, 284).wait(100).end(); // 1 s of 10 ms ticks on the YM2608's SSG
    auto opna = open(v0);
    EXPECT_EQ(describe(opna->info()), describe({.backend = "s98",
                                                .format = "S98 v0",
                                                .player = "chip emulati: YM2608",
                                                .platform = "pc98",
                                                .title = "",
                                                .author = "",
                                                .duration = 1.0}));
    EXPECT_EQ(opna->channels(), (std::vector<std::string>{"FM 1", "FM 2", "FM 3", "FM 4", "FM 5", "FM 6", "SSG 1",
                                                          "SSG 2", "SSG 3", "Ritmo", "ADPCM"}));
    // 7987200 / 4 / (16 × 284): the SSG of a PC-98 board.
    EXPECT_GT(level(renderFrames(*opna, kRate), 439.4), 0.01);

    S98Spec fm;
    fm.devices = {{4, 7987200}, {5, 4000000}};
    fm.stream.tone(0, 0, 284).write(1, 0, 0x08, 0x78).wait(1000).end();
    auto withOpm = open(fm);
    EXPECT_EQ(withOpm->info().player, "chip emulati: YM2608, YM2151");
    EXPECT_EQ(withOpm->info().platform, "x68000");
    const std::vector<std::string> channels = withOpm->channels();
    ASSERT_EQ(channels.size(), 19u);
    EXPECT_EQ(channels[0], "YM2608 FM 1");
    EXPECT_EQ(channels[10], "YM2608 ADPCM");
    EXPECT_EQ(channels[11], "YM2151 FM 1");
    EXPECT_EQ(channels[18], "YM2151 FM 8");

    // A YM2608 whose clock is 0 leaves the YM2151 alone, without a prefix.
    fm.devices = {{4, 0}, {5, 4000000}};
    auto opmOnly = open(fm);
    EXPECT_EQ(opmOnly->info().player, "chip emulati: YM2151; non supportati: YM2608");
    EXPECT_EQ(opmOnly->channels().front(), "FM 1");
    EXPECT_EQ(opmOnly->channels().size(), 8u);

    S98Spec opll;
    opll.devices = {{6, 3579545}};
    opll.stream.write(0, 0, 0x30, 0x10).wait(500).end();
    auto silent = open(opll);
    EXPECT_EQ(silent->info().player, "chip emulati: nessuno; non supportati: YM2413");
    EXPECT_TRUE(silent->channels().empty());
    const auto out = renderFrames(*silent, kRate);
    EXPECT_EQ(out.size(), 2u * kRate / 2);
    EXPECT_EQ(peak(out), 0.0);
}

// A chip whose clock lies far above its range, or so low that it would render no frame a second,
// is left out; when no chip is left the log fails with the reason, as any refusal does.
TEST(S98Decoder, ClocksAreCheckedPerChipType) {
    S98Spec mixed;
    mixed.devices = {{1, 0}, {15, 1000000}, {4, 20000000}, {2, 17}, {3, 17000000}, {5, 9000000}};
    mixed.stream.tone(1, 0, 100).wait(100).end();
    auto decoder = open(mixed);
    EXPECT_EQ(decoder->info().player,
              "chip emulati: AY-3-8910; non supportati: YM2149, YM2608, YM2203, YM2612, YM2151");
    EXPECT_EQ(decoder->channels(), (std::vector<std::string>{"SSG 1", "SSG 2", "SSG 3"}));

    S98Spec hostile;
    hostile.devices = {{1, 20000000}, {4, 0}, {6, 3579545}};
    hostile.stream.wait(100).end();
    DecoderRegistry registry;
    registry.add(std::make_unique<S98DecoderFactory>());
    try {
        registry.open(sourceOf("song.s98", makeS98(hostile)), OutputSpec{kRate});
        ADD_FAILURE() << "opened a log without a chip";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what())
                      .find("nessun chip da emulare: clock fuori dai limiti (YM2149 a "
                            "20000000 Hz, YM2608 a 0 Hz)"),
                  std::string::npos)
            << error.what();
    }
    // The highest clocks that still play.
    S98Spec edge;
    edge.devices = {{1, 8000000}, {4, 16000000}, {15, 18}, {2, 8000000}, {3, 16000000}, {5, 8000000}, {5, 32}};
    edge.stream.wait(10).end();
    EXPECT_EQ(open(edge)->info().player, "chip emulati: YM2149, YM2608, AY-3-8910, YM2203, YM2612, YM2151, YM2151");
}

// Eight PSGs with all three voices at full volume and the same pitch add up without clipping.
TEST(S98Decoder, ManyChipsStayInsideFullScale) {
    S98Spec spec;
    for (int d = 0; d < 8; ++d) {
        spec.devices.push_back({1, 2000000});
        spec.stream.tone(d, 0, 284, 0x38).tone(d, 1, 284, 0x38).tone(d, 2, 284, 0x38);
    }
    spec.stream.wait(1000).end();
    const auto out = renderFrames(*open(spec), kRate);
    EXPECT_LE(peak(out), 1.0);
    EXPECT_GT(peak(out), 0.3);
}

// Ticks of 10 ms: one second of one pitch, then a loop of one second of another.
S98Spec looped() {
    S98Spec spec;
    spec.timer1 = 10;
    spec.devices = {{1, 2000000}};
    spec.stream.tone(0, 0, 284).wait(100).loop().tone(0, 0, 189).wait(100).end();
    return spec;
}

TEST(S98Decoder, LoopedLogFadesOutOverItsLastTenSeconds) {
    auto decoder = open(looped());
    ASSERT_TRUE(decoder->info().duration);
    EXPECT_DOUBLE_EQ(*decoder->info().duration, 13.0);
    const auto out = renderFrames(*decoder, 20 * kRate);
    ASSERT_EQ(out.size(), 2u * 13 * kRate);
    const auto window = [&](double second) {
        const auto from = static_cast<std::ptrdiff_t>(second * kRate) * 2;
        return peak(std::vector<float>(out.begin() + from, out.begin() + from + kRate / 5));
    };
    const double full = window(2.5);
    EXPECT_GT(full, 0.1);
    EXPECT_NEAR(window(8.0) / full, 0.5, 0.03);
    EXPECT_NEAR(window(10.5) / full, 0.25, 0.03);
    EXPECT_LT(window(12.79), 0.03 * full);
    std::vector<float> after(2);
    EXPECT_EQ(decoder->render(after.data(), 1), 0u);
}

TEST(S98Decoder, SeekingLands) {
    auto decoder = open(looped());
    const struct {
        double seconds;
        double position;
        double hz;
    } cases[] = {{1.5, 1.5, 661.4}, {0.2, 0.2, 440.14}, {-5, 0, 440.14}, {6.25, 6.25, 661.4}};
    for (const auto& c : cases) {
        decoder->seek(c.seconds);
        EXPECT_DOUBLE_EQ(decoder->position(), c.position) << c.seconds;
        EXPECT_GT(level(renderFrames(*decoder, kRate / 4), c.hz), 0.01) << c.seconds;
    }
    decoder->seek(100);
    EXPECT_DOUBLE_EQ(decoder->position(), 13.0);
    std::vector<float> out(2);
    EXPECT_EQ(decoder->render(out.data(), 1), 0u);
    try {
        decoder->selectSubsong(1);
        ADD_FAILURE() << "a second subsong";
    } catch (const DecoderError& error) {
        EXPECT_STREQ(error.what(), "sottobrano 2 non valido");
    }
    EXPECT_DOUBLE_EQ(decoder->position(), 13.0);
    decoder->selectSubsong(0);
    EXPECT_EQ(decoder->position(), 0.0);
}

// Two writes at one tick take effect in log order: the voice ends silent.
TEST(S98Decoder, WritesAtOneTickApplyInOrder) {
    S98Spec spec;
    spec.devices = {{1, 2000000}};
    spec.stream.tone(0, 0, 284).wait(500).write(0, 0, 8, 15).write(0, 0, 8, 0).wait(500).end();
    const auto out = renderFrames(*open(spec), kRate);
    const std::vector<float> first(out.begin(), out.begin() + kRate);
    const std::vector<float> second(out.begin() + kRate + 200, out.end());
    EXPECT_GT(level(first, 440.14), 0.01);
    EXPECT_LT(level(second, 440.14), 0.002);
}

// Each FM chip with two voices an octave apart: both sound at their chip's pitch, muting one voice
// removes exactly it across a seek, and unmuting brings it back.
TEST(S98Decoder, FmChipsPlayAtTheirPitchAndMutePerVoice) {
    struct Row {
        std::uint32_t type;
        std::uint32_t clock;
        int low;  // FM channel of the low voice, also its channel index
        int high; // the same for the voice an octave up
        const char* name;
        double hz; // of the low voice
    };
    // OPN family: F-number 1040 in block 4, F-number × 2^3 × clock / 144 / 2^20 (clock / 72 for the
    // YM2203); YM2151: octave 4's A, tuned to 3,579,545 Hz.
    const Row rows[] = {
        {2, 3993600, 0, 2, "YM2203", 1040 * 8 * 3993600.0 / 72 / 1048576},
        {4, 7987200, 0, 5, "YM2608", 1040 * 8 * 7987200.0 / 144 / 1048576},
        {3, 7670453, 1, 4, "YM2612", 1040 * 8 * 7670453.0 / 144 / 1048576},
        {5, 4000000, 0, 7, "YM2151", 440.0 * 4000000 / 3579545},
    };
    for (const Row& row : rows) {
        S98Spec spec;
        spec.devices = {{row.type, row.clock}};
        if (row.type == 5) {
            spec.stream.opmSine(0, row.low, 0x4A).opmSine(0, row.high, 0x5A);
        } else {
            spec.stream.opnSine(0, row.low, 1040, 4).opnSine(0, row.high, 1040, 5);
        }
        spec.stream.wait(2000).end();
        auto decoder = open(spec);
        EXPECT_EQ(decoder->info().player, std::string("chip emulati: ") + row.name);
        EXPECT_EQ(decoder->channels()[static_cast<std::size_t>(row.high)], "FM " + std::to_string(row.high + 1));
        auto out = renderFrames(*decoder, kRate / 2);
        EXPECT_NEAR(level(out, row.hz), 0.125, 0.01) << row.name;
        EXPECT_NEAR(level(out, 2 * row.hz), 0.125, 0.01) << row.name;
        EXPECT_LT(level(out, row.hz * std::exp2(1.0 / 12)), 0.005) << row.name;

        decoder->setChannelMuted(row.low, true);
        decoder->seek(1.0);
        out = renderFrames(*decoder, kRate / 2);
        EXPECT_LT(level(out, row.hz), 0.002) << row.name;
        EXPECT_NEAR(level(out, 2 * row.hz), 0.125, 0.01) << row.name;
        decoder->setChannelMuted(row.low, false);
        EXPECT_NEAR(level(renderFrames(*decoder, kRate / 4), row.hz), 0.125, 0.01) << row.name;
    }
}

// A YM2608 log of one second at A4, then a loop of one second an octave up; it seeks into both
// parts and fades out over the ten seconds after the second arrival at its end.
TEST(S98Decoder, FmLogSeeksAndLoops) {
    S98Spec spec;
    spec.timer1 = 10;
    spec.devices = {{4, 7987200}};
    spec.stream.opnSine(0, 3, 1040, 4).wait(100).loop().opnPitch(0, 3, 1040, 5).wait(100).end();
    auto decoder = open(spec);
    ASSERT_TRUE(decoder->info().duration);
    EXPECT_DOUBLE_EQ(*decoder->info().duration, 13.0);
    const double a4 = 1040 * 8 * 7987200.0 / 144 / 1048576;
    for (const auto& [seconds, hz] : {std::pair{1.5, 2 * a4}, std::pair{0.2, a4}, std::pair{6.25, 2 * a4}}) {
        decoder->seek(seconds);
        EXPECT_DOUBLE_EQ(decoder->position(), seconds);
        const auto out = renderFrames(*decoder, kRate / 4);
        EXPECT_GT(level(out, hz), 0.05) << seconds;
        EXPECT_LT(level(out, hz == a4 ? 2 * a4 : a4), 0.005) << seconds;
    }
    decoder->seek(0);
    const auto out = renderFrames(*decoder, 20 * kRate);
    ASSERT_EQ(out.size(), 2u * 13 * kRate);
    const auto window = [&](double second) {
        const auto from = static_cast<std::ptrdiff_t>(second * kRate) * 2;
        return peak(std::vector<float>(out.begin() + from, out.begin() + from + kRate / 5));
    };
    EXPECT_NEAR(window(8.0) / window(2.5), 0.5, 0.03);
    EXPECT_LT(window(12.79), 0.03 * window(2.5));
}

// The notes of one chip's test: each plays kNoteTicks and is measured on the rendered audio.
struct RefNote {
    std::uint32_t a; // tone period, F-number or key code
    int b;           // block or key fraction; unused for a tone period
    double hz;       // what the chip's data sheet gives
};

constexpr int kNoteTicks = 200; // of 1 ms
// Notes above this are left out: at the highest clocks the top periods lie beyond what 48 kHz
// carries.
constexpr double kHighestNote = 16000;

// The pitch the data sheets give. PSG: clock / (16 × period), where the SSG of a YM2203 counts as a
// YM2149 at half the chip's clock and that of a YM2608 at a quarter of it (so that both sound as a
// YM2149 at 1,996,800 Hz at their usual clocks). OPN family: F-number × 2^(block − 1) × fs / 2^20
// with fs = clock / 72 on the YM2203 and clock / 144 on the YM2608 and YM2612. YM2151: the note
// codes C#, D, D#, E, F, F#, G, G#, A, A#, B, C are 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14; key code
// 0x4A (octave 4, A) is 440 Hz at 3,579,545 Hz, a key fraction step is 1/64 semitone, and every
// pitch follows the clock.
std::vector<RefNote> psgNotes(double clock, double divider) {
    std::vector<RefNote> notes;
    for (std::uint32_t period : {2000u, 1136u, 568u, 379u, 284u, 142u, 71u, 36u, 18u}) {
        const double hz = clock / divider / (16.0 * period);
        if (hz < kHighestNote) {
            notes.push_back({period, 0, hz});
        }
    }
    return notes;
}

std::vector<RefNote> opnNotes(double fs) {
    std::vector<RefNote> notes;
    const std::pair<std::uint32_t, int> pitches[] = {{1200, 1}, {900, 2}, {1040, 3}, {700, 4}, {1040, 4},
                                                     {1500, 5}, {618, 6}, {1040, 7}, {2000, 7}};
    for (const auto& [fnumber, block] : pitches) {
        notes.push_back({fnumber, block, fnumber * std::exp2(block - 1) * fs / 1048576.0});
    }
    return notes;
}

std::vector<RefNote> opmNotes(double clock) {
    const std::map<int, int> semitoneAboveCSharp = {{0, 0}, {1, 1}, {2, 2},  {4, 3},  {5, 4},   {6, 5},
                                                    {8, 6}, {9, 7}, {10, 8}, {12, 9}, {13, 10}, {14, 11}};
    std::vector<RefNote> notes;
    const std::pair<int, int> codes[] = {{0x1A, 0},  {0x24, 0}, {0x2E, 0},  {0x3A, 32}, {0x4A, 0},
                                         {0x51, 16}, {0x60, 0}, {0x6C, 48}, {0x7A, 0}};
    for (const auto& [kc, kf] : codes) {
        const double semitones = (semitoneAboveCSharp.at(kc & 15) - 8) + kf / 64.0;
        const double hz = 440.0 * clock / 3579545.0 * std::exp2((kc >> 4) - 4 + semitones / 12);
        notes.push_back({static_cast<std::uint32_t>(kc), kf, hz});
    }
    return notes;
}

// Every chip type the player emulates, at the clocks machines give it and at the highest it takes,
// plays a table of notes over its range at the pitch of its data sheet, on its FM channels and on
// its SSG.
TEST(S98Decoder, EveryChipTypeAndClockPlaysItsNotesAtTheirPitch) {
    enum class Voice { Psg, Opn, Opm };
    struct Row {
        std::uint32_t type;
        std::uint32_t clock;
        Voice voice;
        std::vector<RefNote> notes;
    };
    const Row rows[] = {
        {1, 1996800, Voice::Psg, psgNotes(1996800, 1)},
        {1, 2000000, Voice::Psg, psgNotes(2000000, 1)},
        {1, 1789772, Voice::Psg, psgNotes(1789772, 1)},
        {15, 1773400, Voice::Psg, psgNotes(1773400, 1)},
        {15, 1000000, Voice::Psg, psgNotes(1000000, 1)},
        {2, 3993600, Voice::Psg, psgNotes(3993600, 2)},
        {2, 1228800, Voice::Psg, psgNotes(1228800, 2)},
        {4, 7987200, Voice::Psg, psgNotes(7987200, 4)},
        {4, 8000000, Voice::Psg, psgNotes(8000000, 4)},
        {2, 3993600, Voice::Opn, opnNotes(3993600 / 72.0)},
        {2, 1228800, Voice::Opn, opnNotes(1228800 / 72.0)},
        {4, 7987200, Voice::Opn, opnNotes(7987200 / 144.0)},
        {4, 8000000, Voice::Opn, opnNotes(8000000 / 144.0)},
        {3, 7670453, Voice::Opn, opnNotes(7670453 / 144.0)},
        {3, 7600489, Voice::Opn, opnNotes(7600489 / 144.0)},
        {5, 4000000, Voice::Opm, opmNotes(4000000)},
        {5, 3579545, Voice::Opm, opmNotes(3579545)},
        // The highest clocks the player takes for each type.
        {1, 8000000, Voice::Psg, psgNotes(8000000, 1)},
        {15, 8000000, Voice::Psg, psgNotes(8000000, 1)},
        {2, 8000000, Voice::Psg, psgNotes(8000000, 2)},
        {4, 16000000, Voice::Psg, psgNotes(16000000, 4)},
        {2, 8000000, Voice::Opn, opnNotes(8000000 / 72.0)},
        {4, 16000000, Voice::Opn, opnNotes(16000000 / 144.0)},
        {3, 16000000, Voice::Opn, opnNotes(16000000 / 144.0)},
        {5, 8000000, Voice::Opm, opmNotes(8000000)},
    };
    for (const Row& row : rows) {
        S98Spec spec;
        spec.devices = {{row.type, row.clock}};
        for (std::size_t i = 0; i < row.notes.size(); ++i) {
            const RefNote& note = row.notes[i];
            switch (row.voice) {
            case Voice::Psg:
                spec.stream.tone(0, 0, note.a);
                break;
            case Voice::Opn:
                if (i == 0) {
                    spec.stream.opnSine(0, 0, note.a, note.b);
                } else {
                    spec.stream.opnPitch(0, 0, note.a, note.b);
                }
                break;
            case Voice::Opm:
                if (i == 0) {
                    spec.stream.opmSine(0, 0, static_cast<int>(note.a));
                }
                spec.stream.write(0, 0, 0x28, static_cast<int>(note.a)).write(0, 0, 0x30, note.b << 2);
                break;
            }
            spec.stream.wait(kNoteTicks);
        }
        spec.stream.end();
        const auto out = renderFrames(*open(spec), kRate * 10);
        const std::size_t frames = kRate * kNoteTicks / 1000;
        for (std::size_t i = 0; i < row.notes.size(); ++i) {
            const double hz =
                test::peakFrequency(out, kRate, 10, 16000, i * frames + frames / 8, (i + 1) * frames - frames / 16);
            EXPECT_NEAR(test::cents(hz, row.notes[i].hz), 0.0, 20.0)
                << "type " << row.type << " at " << row.clock << " Hz, note " << i << ": " << hz << " Hz for "
                << row.notes[i].hz;
        }
    }
}

// A YM2608 at 7,987,200 Hz, a YM2203 at 3,993,600 Hz and a YM2149 at 1,996,800 Hz play the same
// SSG writes alike.
TEST(S98Decoder, SsgOfEveryOpnPlaysAsTheYm2149) {
    const auto play = [](std::uint32_t type, std::uint32_t clock) {
        S98Spec spec;
        spec.devices = {{type, clock}};
        spec.stream.tone(0, 0, 142).tone(0, 1, 284, 0x3C).write(0, 0, 9, 12).wait(500).end();
        return renderFrames(*open(spec), kRate);
    };
    const std::vector<float> ym2149 = play(1, 1996800);
    // The example pitches: period 142 at 878.9 Hz, 284 at 439.4 Hz.
    EXPECT_NEAR(test::cents(test::peakFrequency(ym2149, kRate, 600, 1200), 3993600.0 / 2 / (16 * 142)), 0.0, 20.0);
    EXPECT_NEAR(test::cents(test::peakFrequency(ym2149, kRate, 300, 600), 7987200.0 / 4 / (16 * 284)), 0.0, 20.0);
    for (const auto& [type, clock] : {std::pair{2u, 3993600u}, std::pair{4u, 7987200u}}) {
        const std::vector<float> ssg = play(type, clock);
        ASSERT_EQ(ssg.size(), ym2149.size());
        double difference = 0;
        for (std::size_t i = 0; i < ssg.size(); ++i) {
            difference = std::max(difference, static_cast<double>(std::fabs(ssg[i] - ym2149[i])));
        }
        EXPECT_LT(difference, 1e-4) << type;
    }
}

} // namespace
} // namespace qz
