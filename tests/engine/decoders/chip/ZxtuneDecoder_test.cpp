#include "decoders/chip/ZxtuneDecoder.h"

#include "YmFiles.h"
#include "ZxModules.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

namespace qz {
namespace {

using test::Bytes;
using test::renderFrames;
using test::sourceOf;
using test::toneHertz;

constexpr std::int32_t kRate = 48000;

std::unique_ptr<Decoder> open(const Bytes& bytes, const char* name = "tune") {
    return ZxtuneDecoderFactory().open(sourceOf(name, bytes), OutputSpec{kRate});
}

double level(const std::vector<float>& stereo, double hz, double from, double to) {
    return test::toneLevel(stereo, hz, kRate, static_cast<std::size_t>(from * kRate),
                           static_cast<std::size_t>(to * kRate));
}

// The loudest of the pitch and its neighbours a semitone away, by how much it leads, over at most a
// fifth of a second: the tables' periods are whole numbers, a little off the scale.
void expectPitch(const std::vector<float>& stereo, double hz, double from, double to) {
    to = std::min(to, from + 0.2);
    const double at = level(stereo, hz, from, to);
    const double below = level(stereo, hz * std::pow(2.0, -1.0 / 12), from, to);
    const double above = level(stereo, hz * std::pow(2.0, 1.0 / 12), from, to);
    EXPECT_GT(at, 0.02) << hz << " Hz from " << from << " s";
    EXPECT_GT(at, 5 * std::max(below, above)) << hz << " Hz from " << from << " s";
}

// A module made for the tests: its first pattern sounds `first` (a note moved by an ornament) on one
// voice, its second `second`, and the module loops back to `loopStart`.
struct Tune {
    std::string name;
    Bytes bytes;
    std::string format;
    std::size_t channels = 3;
    std::int32_t voice = 0; // the channel that plays the notes
    double first = 0;       // Hz
    double second = 0;
    double boundary = 0;  // seconds at which the second pattern starts
    double pass = 0;      // seconds of one pass through the module
    double loopStart = 0; // seconds
    bool tracked = true;
    bool titled = true; // carries the title "Test" and the author below
    std::string author = "Quaverlark";
    std::string platform = "zxspectrum";

    double pitchAt(double seconds) const { return seconds < boundary ? first : second; }
};

// Two patterns of 16 rows at 3 interrupts a row, the loop at the second: A-4 an octave up by
// ornament 1, then E-5.
test::Pt3Spec pt3Spec() {
    test::Pt3Spec spec;
    const Bytes rest = test::pt3Rest(16);
    spec.patterns = {{test::withEnd(test::pt3Note(45, 1, 16)), rest, rest},
                     {test::withEnd(test::pt3Note(52, 0, 16)), rest, rest}};
    spec.order = {0, 1};
    spec.loop = 1;
    spec.samples = {test::pt3ToneSample()};
    spec.ornaments = {{0, 1, 0}, {0, 1, 12}};
    return spec;
}

// A-4 moved an octave up by ornament 1 (in ASC's numbers, two above), then E-5, each for 16 rows.
test::AscSpec ascSpec(int version) {
    test::AscSpec asc;
    asc.version = version;
    asc.loop = 1;
    asc.title = "Test";
    asc.author = "Quaverlark";
    const Bytes rest = test::ascRest(16);
    asc.patterns = {{test::ascNote(47, 0, 1, 16), rest, rest}, {test::ascNote(54, 0, 0, 16), rest, rest}};
    asc.patterns[0][0].push_back(0xFF);
    asc.patterns[1][0].push_back(0xFF);
    asc.positions = {0, 1};
    asc.samples = {test::ascToneSample()};
    asc.ornaments = {{test::kAscLastLine, 0}, test::ascShiftOrnament(12)};
    return asc;
}

// Channel A: A-4 an octave up by ornament 1, then E-5; channels B and C rest.
test::SqtSpec sqtSpec() {
    test::SqtSpec sqt;
    sqt.samples = {test::sqtToneSample()};
    sqt.ornaments = {test::sqtOrnament(12)};
    sqt.patterns = {test::sqtNotePattern(16, 45, 1, 1), test::sqtRestPattern(16), test::sqtNotePattern(16, 52, 1, 0)};
    sqt.positions = {{1, 2, 2}, {3, 2, 2}};
    sqt.loop = 1;
    return sqt;
}

test::PscSpec pscSpec() {
    test::PscSpec psc;
    psc.title = "Test";
    psc.author = "Quaverlark";
    psc.samples = {test::pscToneSample()};
    psc.ornaments = {{test::kPscLoopedLast, 0}, test::pscShiftOrnament(12)};
    const Bytes rest = test::pscRest(16);
    psc.patterns = {{test::pscNote(47, 0, 1, 16), rest, rest}, {test::pscNote(54, 0, 0, 16), rest, rest}};
    psc.positions = {0, 1};
    psc.loop = 1;
    return psc;
}

test::FtcSpec ftcSpec() {
    test::FtcSpec ftc;
    ftc.title = "Test";
    ftc.samples = {test::ftcToneSample()};
    ftc.ornaments = {test::ftcOrnament(0), test::ftcOrnament(12)};
    const Bytes rest = test::ftcRest(16);
    ftc.patterns = {{test::ftcNote(45, 0, 1, 16), rest, rest}, {test::ftcNote(50, 0, 0, 16), rest, rest}};
    ftc.patterns[0][0].push_back(0xFF);
    ftc.patterns[1][0].push_back(0xFF);
    ftc.positions = {{0, 0}, {1, 2}};
    ftc.loop = 1;
    return ftc;
}

test::GtrSpec gtrSpec() {
    test::GtrSpec gtr;
    gtr.title = "Test";
    gtr.samples = {test::gtrToneSample()};
    gtr.ornaments = {test::gtrOrnament(0), test::gtrOrnament(12)};
    const Bytes rest = test::gtrRest(16);
    gtr.patterns = {{test::gtrNote(47, 0, 1, 16), rest, rest}, {test::gtrNote(54, 0, 0, 16), rest, rest}};
    gtr.patterns[0][0].push_back(0xFF);
    gtr.patterns[1][0].push_back(0xFF);
    gtr.positions = {0, 1};
    gtr.loop = 1;
    return gtr;
}

test::PsmSpec psmSpec() {
    test::PsmSpec psm;
    psm.title = "Test";
    psm.samples = {test::psmToneSample()};
    psm.ornaments = {test::psmOrnament(0), test::psmOrnament(12)};
    const Bytes rest = test::psmRest(16);
    psm.patterns = {{test::psmNote(3, 0, 1, 16), rest, rest}, {test::psmNote(94, 0, 0, 16), rest, rest}};
    psm.positions = {{0, 0}, {1, 2}};
    psm.loop = 1;
    return psm;
}

// The same two patterns in Pro Tracker 2.
test::Pt2Spec pt2Spec() {
    test::Pt2Spec spec;
    const Bytes rest = test::pt2Rest(16);
    spec.patterns = {{test::withEnd(test::pt2Note(45, 1, 16)), rest, rest},
                     {test::withEnd(test::pt2Note(52, 0, 16)), rest, rest}};
    spec.order = {0, 1};
    spec.loop = 1;
    spec.samples = {test::pt2ToneSample()};
    spec.ornaments = {{1, 0, 12}};
    return spec;
}

test::StpSpec stpSpec() {
    test::StpSpec spec;
    const Bytes rest = test::stpRest(16);
    spec.patterns = {{test::withEnd(test::stpNote(45, 0, 1, 16)), rest, rest},
                     {test::withEnd(test::stpNote(50, 0, 0, 16)), rest, rest}};
    spec.positions = {{0, 0}, {1, 2}};
    spec.loop = 1;
    spec.samples = {test::stpToneSample()};
    spec.ornaments = {{0, 1, 12}};
    return spec;
}

std::vector<Tune> tunes() {
    std::vector<Tune> result;
    // Pro Tracker 3.4's table 3 on: 122 for A-5, 163 for E-5, 82 for E-6.
    result.push_back(
        {"tune.pt3", test::makePt3(pt3Spec()), "PT3", 3, 0, toneHertz(122), toneHertz(163), 0.96, 1.92, 0.96});

    // The second chip plays a fifth above on its voice A, from a module that loops on its own.
    test::Pt3Spec second = pt3Spec();
    second.patterns = {{test::withEnd(test::pt3Note(64, 0, 32)), test::pt3Rest(32), test::pt3Rest(32)}};
    second.order = {0};
    second.loop = 0;
    test::Pt3Spec first = pt3Spec();
    first.patterns[0][0] = test::withEnd(test::pt3Rest(16));
    first.patterns[1][0] = test::withEnd(test::pt3Rest(16));
    result.push_back({"tune.ts", test::makeTurboSound(test::makePt3(first), test::makePt3(second)), "TS", 6, 3,
                      toneHertz(82), toneHertz(82), 0.96, 1.92, 0.96});

    test::PsgStream psg;
    psg.tone(1, 252).interrupts(50).tone(1, 168).interrupts(75);
    result.push_back({"tune.psg", psg.bytes, "PSG", 3, 1, test::kSpectrumClock / (16 * 252),
                      test::kSpectrumClock / (16 * 168), 1.0, 2.5, 0, false, false});

    // The same notes as text; its second pattern sets ornament 0 again.
    const std::string text = test::vortexModule("0,L1", test::vortexPattern(0, "A-4 1.1F ....", 16) +
                                                            test::vortexPattern(1, "E-5 1.0F ....", 16));
    result.push_back(
        {"tune.txt", Bytes(text.begin(), text.end()), "TXT", 3, 0, toneHertz(122), toneHertz(163), 0.96, 1.92, 0.96});

    // The second position transposes its pattern up a tone. Sound Tracker's table: 142 for A-5, 189
    // for E-5.
    test::StcSpec stc;
    const Bytes stcRest = test::stcRest(16);
    stc.patterns = {{test::stcNote(45, 1, 1, 16), stcRest, stcRest}, {test::stcNote(50, 1, 0, 16), stcRest, stcRest}};
    stc.patterns[0][0].push_back(0xFF);
    stc.patterns[1][0].push_back(0xFF);
    stc.patterns[1][0][1] = 0x82; // ornament 0 by its own code, which takes no parameter
    stc.positions = {{1, 0}, {2, 2}};
    stc.samples = {test::stcToneSample(1)};
    stc.ornaments = {test::stcOrnament(0, 0), test::stcOrnament(1, 12)};
    result.push_back(
        {"tune.stc", test::makeStc(stc), "STC", 3, 0, toneHertz(142), toneHertz(189), 0.96, 1.92, 0, true, false});

    // Uncompiled: G#-3 an octave up by effect F's ornament 1, then C#-4 with ornament 0 by effect 1,
    // transposed up a tone: Sound Tracker's table holds 150 for G#-5, 200 for D#-5.
    test::St1Spec st1;
    st1.samples = {test::st1ToneSample()};
    st1.ornaments = {Bytes(32, 0), Bytes(32, 12)};
    st1.patterns.assign(2, Bytes(576, 0));
    test::putSt1Cell(st1.patterns[0], 0, 0, test::st1Note(7, true, 3), 1, 15, 1);
    test::putSt1Cell(st1.patterns[1], 0, 0, test::st1Note(3, true, 4), 0, 1, 0);
    st1.positions = {{1, 0}, {2, 2}};
    result.push_back(
        {"tune.st1", test::makeSt1(st1), "ST1", 3, 0, toneHertz(150), toneHertz(200), 0.96, 1.92, 0, true, false});

    // The compiled module's streams behind KSA's tables, linked to a load address, with its title.
    test::St3Spec st3;
    st3.title = "Test";
    st3.loadAddress = 0xC000;
    st3.patterns = stc.patterns;
    st3.patterns[0][0][0] = 0x60; // samples count from 0
    st3.patterns[1][0][0] = 0x60;
    st3.positions = {{0, 0}, {1, 2}};
    st3.samples = {test::st3ToneSample()};
    st3.ornaments = {Bytes(32, 0), Bytes(32, 12)};
    result.push_back(
        {"tune.st3", test::makeSt3(st3), "ST3", 3, 0, toneHertz(142), toneHertz(189), 0.96, 1.92, 0, true, true, ""});

    // ASC Sound Master's table: 126 for B-5, 168 for F#-5. Version 0 loops to the start.
    for (const int version : {1, 0}) {
        const test::AscSpec asc = ascSpec(version);
        result.push_back({version == 1 ? "tune.asc" : "tune.as0", test::makeAsc(asc), version == 1 ? "ASC" : "AS0", 3,
                          0, toneHertz(126), toneHertz(168), 0.96, 1.92, version == 1 ? 0.96 : 0});
    }

    // SQ-Tracker's table: 127 for A-5, 170 for E-5. Its positions last as long as channel C's pattern.
    result.push_back({"tune.sqt", test::makeSqt(sqtSpec()), "SQT", 3, 0, toneHertz(127), toneHertz(170), 0.96, 1.92,
                      0.96, true, false});

    // Pro Sound Creator plays on ASC's table; its ornaments move the note itself.
    result.push_back(
        {"tune.psc", test::makePsc(pscSpec()), "PSC", 3, 0, toneHertz(126), toneHertz(168), 0.96, 1.92, 0.96});

    // Fast Tracker's own table: 124 for A-5, 166 for E-5; the second position transposes a tone up.
    result.push_back({"tune.ftc", test::makeFtc(ftcSpec()), "FTC", 3, 0, toneHertz(124), toneHertz(166), 0.96, 1.92,
                      0.96, true, true, ""});

    // Global Tracker plays on Pro Tracker 2's table: 126 for B-5, 168 for F#-5.
    result.push_back({"tune.gtr", test::makeGtr(gtrSpec()), "GTR", 3, 0, toneHertz(126), toneHertz(168), 0.96, 1.92,
                      0.96, true, true, ""});

    // Pro Sound Maker counts notes down from 48: 3 below is A-4, 94 below wraps to D-5, which the
    // second position transposes to E-5. Its table holds 126 for A-5, 168 for E-5.
    result.push_back({"tune.psm", test::makePsm(psmSpec()), "PSM", 3, 0, toneHertz(126), toneHertz(168), 0.96, 1.92,
                      0.96, true, true, ""});

    // Pro Tracker 1 and 2 and Sound Tracker Pro: 142 for A-5, 189 for E-5 in each one's table.
    result.push_back({"tune.pt2", test::makePt2(pt2Spec()), "PT2", 3, 0, toneHertz(142), toneHertz(189), 0.96, 1.92,
                      0.96, true, true, ""});

    test::Pt1Spec pt1;
    const Bytes pt1Rest = test::pt1Rest(16);
    pt1.patterns = {{test::pt1Note(45, 1, 16), pt1Rest, pt1Rest}, {test::pt1Note(52, 0, 16), pt1Rest, pt1Rest}};
    pt1.patterns[0][0].push_back(0xFF);
    pt1.patterns[1][0].push_back(0xFF);
    pt1.order = {0, 1};
    pt1.loop = 1;
    pt1.samples = {test::pt1ToneSample()};
    pt1.ornaments = {test::pt1Ornament(0), test::pt1Ornament(12)};
    result.push_back({"tune.pt1", test::makePt1(pt1), "PT1", 3, 0, toneHertz(142), toneHertz(189), 0.96, 1.92, 0.96,
                      true, true, ""});

    // The second position transposes its pattern up a tone.
    result.push_back({"tune.stp", test::makeStp(stpSpec()), "STP", 3, 0, toneHertz(142), toneHertz(189), 0.96, 1.92,
                      0.96, true, false});

    // Pro Tracker 3.7 with both chips' patterns in one module: the second chip's counted from 0.
    test::Pt3Spec both = pt3Spec();
    both.magic = "ProTracker 3.7 compilation of ";
    both.turboSoundPatterns = 4;
    const Bytes pt3Rest = test::pt3Rest(16);
    both.patterns.push_back({test::withEnd(test::pt3Rest(16)), pt3Rest, pt3Rest});
    both.patterns.push_back({test::withEnd(test::pt3Rest(16)), pt3Rest, pt3Rest});
    both.order = {3, 2};
    result.push_back({"tune37.pt3", test::makePt3(both), "TS", 6, 3, toneHertz(122), toneHertz(163), 0.96, 1.92, 0.96});

    // The CPC's chip runs at 1 MHz.
    std::vector<std::array<std::uint8_t, 14>> cpc(125, std::array<std::uint8_t, 14>{});
    for (std::size_t f = 0; f < cpc.size(); ++f) {
        const std::uint32_t period = f < 50 ? 252 : 168;
        cpc[f][2] = static_cast<std::uint8_t>(period);
        cpc[f][7] = 0x38;
        cpc[f][9] = 15;
        cpc[f][13] = 0xFF;
    }
    result.push_back({"tune.ayc", test::makeAyc(cpc, 0x0204), "AYC", 3, 1, 1e6 / (16 * 252), 1e6 / (16 * 168), 1.0, 2.5,
                      0, false, false, "", "cpc"});
    return result;
}

double duration(const Tune& tune) {
    return tune.tracked ? 2 * tune.pass - tune.loopStart + 10 : tune.pass;
}

TEST(ZxtuneDecoder, EachFormatIsRecognisedAndDescribed) {
    for (const Tune& tune : tunes()) {
        SCOPED_TRACE(tune.name);
        EXPECT_EQ(ZxtuneDecoderFactory().probe(sourceOf(tune.name, tune.bytes)), 55);
        const auto decoder = open(tune.bytes);
        const TrackInfo& info = decoder->info();
        EXPECT_EQ(info.backend, "zxtune");
        EXPECT_EQ(info.format, tune.format);
        EXPECT_EQ(info.platform, tune.platform);
        EXPECT_EQ(info.subsongCount, 1);
        ASSERT_TRUE(info.duration.has_value());
        EXPECT_NEAR(*info.duration, duration(tune), 1e-9);
        EXPECT_EQ(decoder->channels().size(), tune.channels);
        EXPECT_EQ(info.title, tune.titled ? "Test" : ""); // STC: the compiler's signature is no title
        EXPECT_EQ(info.author, tune.titled ? tune.author : "");
    }
}

// The note at its table's pitch, the loop back to the second pattern, the fade, the end.
TEST(ZxtuneDecoder, EachFormatPlaysItsNotesLoopsAndEnds) {
    for (const Tune& tune : tunes()) {
        SCOPED_TRACE(tune.name);
        const auto decoder = open(tune.bytes);
        const std::vector<float> all = renderFrames(*decoder, 40 * kRate);
        EXPECT_EQ(all.size() / 2, static_cast<std::size_t>(duration(tune) * kRate));
        expectPitch(all, tune.first, 0.1, tune.boundary - 0.1);
        expectPitch(all, tune.second, tune.boundary + 0.1, tune.pass - 0.1);
        if (tune.tracked) {
            // The looped part again after the end of the pass, then the fade: against the same
            // stretch of the first pass, 1.5 s in it is at 85 % and 8.5 s in at 15 %.
            const double again = tune.pass + 0.1;
            expectPitch(all, tune.pitchAt(tune.loopStart + 0.1), again, again + 0.2);
            const double fadeStart = 2 * tune.pass - tune.loopStart;
            for (const double into : {1.5, 8.5}) {
                const double t = fadeStart + into;
                const double heard = tune.loopStart + std::fmod(t - tune.pass, tune.pass - tune.loopStart);
                const double hz = tune.pitchAt(heard);
                const double ratio = level(all, hz, t - 0.1, t + 0.1) / level(all, hz, heard - 0.1, heard + 0.1);
                EXPECT_NEAR(ratio, 1 - into / 10, 0.03) << into;
            }
        }
        EXPECT_EQ(decoder->render(std::vector<float>(64).data(), 32), 0u);
    }
}

TEST(ZxtuneDecoder, EachFormatSeeks) {
    for (const Tune& tune : tunes()) {
        SCOPED_TRACE(tune.name);
        const auto decoder = open(tune.bytes);
        renderFrames(*decoder, kRate / 2);
        for (const auto& [target, hz] : {std::pair{tune.boundary + 0.2, tune.second}, {0.2, tune.first}}) {
            decoder->seek(target);
            EXPECT_NEAR(decoder->position(), target, 2.0 / kRate);
            const std::vector<float> after = renderFrames(*decoder, kRate / 2);
            expectPitch(after, hz, 0.05, 0.45);
        }
        decoder->seek(duration(tune) + 5);
        EXPECT_DOUBLE_EQ(decoder->position(), duration(tune));
        EXPECT_EQ(renderFrames(*decoder, 10).size(), 0u);
        decoder->selectSubsong(0);
        EXPECT_EQ(decoder->position(), 0.0);
        expectPitch(renderFrames(*decoder, kRate / 2), tune.first, 0.05, 0.45);
        try {
            decoder->selectSubsong(1);
            ADD_FAILURE() << "subsong 1 accepted";
        } catch (const DecoderError& error) {
            EXPECT_STREQ(error.what(), "sottobrano 2 non valido");
        }
    }
}

// Muting the voice that plays silences the tune while it plays and across a seek; an index past the
// channels changes nothing.
TEST(ZxtuneDecoder, EachFormatMutesPerVoice) {
    for (const Tune& tune : tunes()) {
        SCOPED_TRACE(tune.name);
        const auto decoder = open(tune.bytes);
        decoder->setChannelMuted(static_cast<std::int32_t>(tune.channels), true);
        decoder->setChannelMuted(-1, true);
        expectPitch(renderFrames(*decoder, kRate / 2), tune.first, 0.05, 0.45);
        decoder->setChannelMuted(tune.voice, true);
        EXPECT_LT(level(renderFrames(*decoder, kRate / 2), tune.first, 0.05, 0.45), 0.002);
        decoder->seek(tune.boundary + 0.2);
        EXPECT_LT(level(renderFrames(*decoder, kRate / 2), tune.second, 0.05, 0.45), 0.002);
        for (std::size_t other = 0; other < tune.channels; ++other) {
            decoder->setChannelMuted(static_cast<std::int32_t>(other), other != static_cast<std::size_t>(tune.voice));
        }
        expectPitch(renderFrames(*decoder, kRate / 2), tune.second, 0.05, 0.45);
    }
}

TEST(ZxtuneDecoder, ChannelNamesCountTheChips) {
    const std::vector<Tune> all = tunes();
    EXPECT_EQ(open(all[0].bytes)->channels(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(open(all[1].bytes)->channels(), (std::vector<std::string>{"A1", "B1", "C1", "A2", "B2", "C2"}));
}

// Whether `word` stands in `text` on its own, not inside a longer name.
bool namesWord(const std::string& text, const std::string& word) {
    const auto letter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        if ((at == 0 || !letter(text[at - 1])) && (end == text.size() || !letter(text[end]))) {
            return true;
        }
    }
    return false;
}

// What the description names is played; the register dumps it once named (VTX, YM) are not ours:
// YM files play in the Atari ST backend.
TEST(ZxtuneDecoder, DescriptionNamesOnlyWhatPlays) {
    const std::string description(ZxtuneDecoderFactory().description());
    const char* known[] = {"PT3", "TS",  "TXT", "PT2", "PT1", "STC", "ST1", "ST3", "STP", "ASC",       "AS0",
                           "SQT", "PSC", "PSM", "FTC", "GTR", "PSG", "AYC", "VTX", "YM",  "TurboSound"};
    const std::vector<Tune> all = tunes();
    for (const char* name : known) {
        if (!namesWord(description, name)) {
            continue;
        }
        const std::string format = std::string(name) == "TurboSound" ? "TS" : name;
        const bool played = std::any_of(all.begin(), all.end(), [&](const Tune& t) {
            return t.format == format && open(t.bytes)->info().format == format;
        });
        EXPECT_TRUE(played) << name;
    }
    EXPECT_EQ(description.find("VTX"), std::string::npos);
    test::YmTune ym;
    ym.magic = "YM5!";
    ym.frames.assign(10, test::toneFrame(284, 189, 126));
    Bytes vtx = {'a', 'y', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ZxtuneDecoderFactory().probe(sourceOf("a.ym", test::makeYm(ym))), 0);
    EXPECT_EQ(ZxtuneDecoderFactory().probe(sourceOf("a.vtx", vtx)), 0);
}

TEST(ZxtuneDecoder, SizeLimitsAndStrangersAreRefused) {
    Bytes big = test::makePt3(pt3Spec());
    big.resize(8388609);
    Bytes limit = test::makePt3(pt3Spec());
    limit.resize(8388608);
    ZxtuneDecoderFactory factory;
    EXPECT_EQ(factory.probe(sourceOf("a.pt3", {})), 0);
    EXPECT_EQ(factory.probe(sourceOf("a.pt3", big)), 0);
    EXPECT_EQ(factory.probe(sourceOf("a.pt3", limit)), 55);
    EXPECT_EQ(factory.probe(sourceOf("a.pt3", Bytes(4000, 0x55))), 0);
    for (const Bytes& bytes : {Bytes{}, big, Bytes(4000, 0x55)}) {
        EXPECT_EQ(test::openFailure([&] { return open(bytes); }), "modulo ZX Spectrum non riconosciuto");
    }
}

// Broken modules fail with a reason or play a bounded length; none hangs.
TEST(ZxtuneDecoder, HostileModulesFailOrStayBounded) {
    const auto failure = [](const test::Pt3Spec& spec) {
        return test::openFailure([&] { return open(test::makePt3(spec)); });
    };
    test::Pt3Spec pastTheEnd = pt3Spec();
    pastTheEnd.patternTableAt = 0xFF00;
    EXPECT_EQ(failure(pastTheEnd).rfind("modulo PT3 danneggiato: ", 0), 0u) << failure(pastTheEnd);

    Bytes lostSample = test::makePt3(pt3Spec());
    test::putLe16(lostSample, 0x69 + 2, 0xFFF0);
    const std::string lost = test::openFailure([&] { return open(lostSample); });
    EXPECT_EQ(lost.rfind("modulo PT3 danneggiato: ", 0), 0u) << lost;

    test::Pt3Spec silent = pt3Spec();
    silent.patterns = {{{0}, {0xD0}, {0xD0}}};
    silent.order = {0, 0, 0};
    EXPECT_EQ(failure(silent), "il modulo PT3 non ha nessuna riga da suonare");

    // Ornaments and samples whose loops lie outside them, or that are empty, start over.
    test::Pt3Spec wild = pt3Spec();
    wild.ornaments = {{0, 0}, {200, 1, 12}};
    wild.samples = {{250, 1, 0x00, 0x8F, 0x00, 0x00}};
    const auto decoder = open(test::makePt3(wild));
    EXPECT_NEAR(*decoder->info().duration, 1.92 + 0.96 + 10, 1e-9);
    expectPitch(renderFrames(*decoder, kRate), toneHertz(122), 0.1, 0.86);

    // A looped part that plays nothing: the module ends after its pass, without fade.
    test::Pt3Spec stuck = pt3Spec();
    stuck.patterns[1][0] = {0};
    const auto once = open(test::makePt3(stuck));
    EXPECT_NEAR(*once->info().duration, 0.96, 1e-9);
    EXPECT_EQ(renderFrames(*once, 10 * kRate).size() / 2, static_cast<std::size_t>(0.96 * kRate));

    // Notes of 256 rows of 256 interrupts, three times over: cut at an hour.
    test::Pt3Spec slow = pt3Spec();
    slow.delay = 0;
    slow.patterns = {{test::withEnd({0xB1, 0, 0xD1, 0x40, 0xCF, 0x50 + 45}), {0xB1, 0, 0xD0}, {0xB1, 0, 0xD0}}};
    slow.order = {0, 0, 0};
    slow.loop = 0;
    EXPECT_NEAR(*open(test::makePt3(slow))->info().duration, 3600, 1e-9);

    // Sound Tracker: a channel that runs off the end of the file, an empty pattern in the list.
    test::StcSpec stc;
    stc.patterns = {{{0xA1, 0x2D, 0xFF}, {0xA1, 0x81}, {0xA1}}};
    stc.positions = {{1, 0}};
    stc.samples = {test::stcToneSample(1)};
    stc.ornaments = {test::stcOrnament(0, 0)};
    const std::string cut = test::openFailure([&] { return open(test::makeStc(stc)); });
    EXPECT_EQ(cut.rfind("modulo STC danneggiato: ", 0), 0u) << cut;
    stc.patterns = {{{0xA1, 0x2D, 0xFF}, {0x81}, {0x81}}, {{0xFF}, {0x81}, {0x81}}};
    stc.positions = {{1, 0}, {2, 0}};
    EXPECT_EQ(test::openFailure([&] { return open(test::makeStc(stc)); }),
              "modulo STC danneggiato: il pattern della posizione 1 è vuoto");

    // ASC: a channel past the end, an empty pattern, a sample outside the file; an ornament that
    // never ends stops at the longest the editor makes, a pattern without end at 64 rows.
    const auto ascFailure = [](const test::AscSpec& spec, const std::function<void(Bytes&)>& spoil) {
        Bytes bytes = test::makeAsc(spec);
        spoil(bytes);
        return test::openFailure([&] { return open(bytes); });
    };
    const auto patternTable = [](const Bytes& bytes) { return std::size_t{bytes[2]} | std::size_t{bytes[3]} << 8; };
    const std::string farChannel =
        ascFailure(ascSpec(1), [&](Bytes& b) { test::putLe16(b, patternTable(b) + 2, 0xF000); });
    EXPECT_EQ(farChannel.rfind("modulo ASC danneggiato: ", 0), 0u) << farChannel;
    test::AscSpec empty = ascSpec(1);
    empty.patterns[1][0] = {0xFF};
    EXPECT_EQ(ascFailure(empty, [](Bytes&) {}), "modulo ASC danneggiato: il pattern della posizione 1 è vuoto");
    test::AscSpec strayAsc = ascSpec(1);
    strayAsc.patterns[0][0][0] = 0xA1;
    const auto sampleList = [](const Bytes& b) { return std::size_t{b[4]} | std::size_t{b[5]} << 8; };
    EXPECT_EQ(ascFailure(strayAsc, [&](Bytes& b) { test::putLe16(b, sampleList(b) + 2, 0xF000); }),
              "modulo ASC danneggiato: il campione 1 è fuori dal file");

    test::AscSpec endless = ascSpec(1);
    endless.ornaments[1] = Bytes(200, 0);
    endless.ornaments[1][1] = 12;
    endless.ornaments[1][2] = 0x80; // the loop starts on the second line and has no end
    const auto wandering = open(test::makeAsc(endless));
    EXPECT_NEAR(*wandering->info().duration, 1.92 + 0.96 + 10, 1e-9);
    expectPitch(renderFrames(*wandering, kRate), toneHertz(126), 0.1, 0.86);
    test::AscSpec long64 = ascSpec(0);
    long64.patterns = {{{}, test::ascRest(64), test::ascRest(64)}};
    for (int row = 0; row < 100; ++row) {
        long64.patterns[0][0].insert(long64.patterns[0][0].end(), {0x60, 0x5F});
    }
    long64.positions = {0};
    EXPECT_NEAR(*open(test::makeAsc(long64))->info().duration, 2 * 64 * 3 / 50.0 + 10, 1e-9);

    // SQT: a position naming a pattern that is not there, a pattern of more rows than the editor's.
    test::SqtSpec missingPattern = sqtSpec();
    missingPattern.positions[1][1] = 9;
    EXPECT_EQ(test::openFailure([&] { return open(test::makeSqt(missingPattern)); }),
              "modulo SQT danneggiato: il pattern 9 non c'è");
    test::SqtSpec tall = sqtSpec();
    tall.patterns[2][0] = 200;
    EXPECT_EQ(test::openFailure([&] { return open(test::makeSqt(tall)); }),
              "modulo SQT danneggiato: il pattern 3 ha 200 righe");

    // PSC: a channel past the end, a position of no rows; an ornament past its table is none.
    Bytes farPsc = test::makePsc(pscSpec());
    const std::size_t pscPositions = std::size_t{farPsc[71]} | std::size_t{farPsc[72]} << 8;
    test::putLe16(farPsc, pscPositions + 8 + 2, 0xF000);
    const std::string farPscFailure = test::openFailure([&] { return open(farPsc); });
    EXPECT_EQ(farPscFailure.rfind("modulo PSC danneggiato: ", 0), 0u) << farPscFailure;
    Bytes noRows = test::makePsc(pscSpec());
    noRows[pscPositions + 8 + 1] = 0;
    EXPECT_EQ(test::openFailure([&] { return open(noRows); }),
              "modulo PSC danneggiato: il pattern della posizione 1 è vuoto");
    test::PscSpec unknownOrnament = pscSpec();
    unknownOrnament.patterns[1][0] = test::pscNote(54, 0, 9, 16);
    const auto plain = open(test::makePsc(unknownOrnament));
    EXPECT_NEAR(*plain->info().duration, 1.92 + 0.96 + 10, 1e-9);
    plain->seek(1.2);
    expectPitch(renderFrames(*plain, kRate / 2), toneHertz(168), 0.05, 0.45);

    // FTC: a pattern saved past the end of the file, a sample longer than the file.
    test::FtcSpec farFtc = ftcSpec();
    Bytes farFtcBytes = test::makeFtc(farFtc);
    const std::size_t ftcTable = std::size_t{farFtcBytes[75]} | std::size_t{farFtcBytes[76]} << 8;
    test::putLe16(farFtcBytes, ftcTable + 6 + 2, 0xF000);
    const std::string farFtcFailure = test::openFailure([&] { return open(farFtcBytes); });
    EXPECT_EQ(farFtcFailure.rfind("modulo FTC danneggiato: il pattern sta all'indirizzo 61440", 0), 0u)
        << farFtcFailure;
    test::FtcSpec longSample = ftcSpec();
    longSample.samples[0][2] = 60;
    const std::string longFailure = test::openFailure([&] { return open(test::makeFtc(longSample)); });
    EXPECT_EQ(longFailure.rfind("modulo FTC danneggiato: ", 0), 0u) << longFailure;

    // GTR: a sample number past the table; a pattern that never ends is cut at 64 rows.
    test::GtrSpec badSample = gtrSpec();
    badSample.patterns[0][0][0] = 0x6F;
    EXPECT_EQ(test::openFailure([&] { return open(test::makeGtr(badSample)); }),
              "modulo GTR danneggiato: il campione 15 non c'è");
    test::GtrSpec silentGtr = gtrSpec();
    silentGtr.patterns = {{Bytes(100, 0xD0), Bytes(100, 0xD0), Bytes(100, 0xD0)}};
    silentGtr.positions = {0};
    silentGtr.loop = 0;
    EXPECT_NEAR(*open(test::makeGtr(silentGtr))->info().duration, 2 * 64 * 3 / 50.0 + 10, 1e-9);

    // PSM: a transposition past three octaves is no module of the editor's.
    test::PsmSpec wide = psmSpec();
    wide.positions[1].second = 40;
    EXPECT_EQ(ZxtuneDecoderFactory().probe(sourceOf("a.psm", test::makePsm(wide))), 0);

    // Text that names a missing pattern, or has a broken line.
    const std::string missing = test::vortexModule("0,1", test::vortexPattern(0, "A-4 1.1F ....", 4));
    EXPECT_EQ(test::openFailure([&] { return open(Bytes(missing.begin(), missing.end())); }),
              "modulo di testo di Vortex Tracker danneggiato: il pattern 1 di PlayOrder non c'è");
    const std::string broken = test::vortexModule("0", test::vortexPattern(0, "H-4 1.1F ....", 4));
    EXPECT_EQ(test::openFailure([&] { return open(Bytes(broken.begin(), broken.end())); }),
              "modulo di testo di Vortex Tracker danneggiato: nota non valida: \"H-4\"");
}

// A Sound Tracker Pro module that its player linked to its load address plays as the editor saved it.
TEST(ZxtuneDecoder, LinkedSoundTrackerProModulesPlayAsSaved) {
    test::StpSpec linked = stpSpec();
    linked.address = 0xC000;
    const Bytes bytes = test::makeStp(linked);
    ASSERT_NE(bytes, test::makeStp(stpSpec()));
    EXPECT_EQ(renderFrames(*open(bytes), 2 * kRate), renderFrames(*open(test::makeStp(stpSpec())), 2 * kRate));
}

// Pro Tracker 2.4 (Phantom Family) saves a module after its player, its tables holding addresses; it
// plays as the module saved alone. A player that would load the module inside itself is none.
TEST(ZxtuneDecoder, ProTracker2ModulesAfterTheirPlayerPlayAsSaved) {
    const Bytes linked = test::makeLinkedPt2(pt2Spec(), 0x8000 + 0xA45);
    EXPECT_EQ(ZxtuneDecoderFactory().probe(sourceOf("linked", linked)), 55);
    const auto decoder = open(linked);
    EXPECT_EQ(decoder->info().format, "PT2");
    EXPECT_EQ(decoder->info().player, "Pro Tracker 2.4 (Phantom Family)");
    EXPECT_EQ(decoder->info().title, "Test");
    EXPECT_EQ(renderFrames(*decoder, 2 * kRate), renderFrames(*open(test::makePt2(pt2Spec())), 2 * kRate));
    EXPECT_EQ(ZxtuneDecoderFactory().probe(sourceOf("inside", test::makeLinkedPt2(pt2Spec(), 0x100))), 0);
}

// The trackers without magic: a channel whose pattern lies past the end of the file, or a first
// pattern without a row, fails with the reason; samples and ornaments whose loops lie outside them
// start over.
TEST(ZxtuneDecoder, HostileTablesOfTheOlderTrackersFailOrStayBounded) {
    struct Case {
        std::string format;
        Bytes module;
        std::size_t patternTablePointer; // where the header keeps the pattern table's offset
        Bytes wild;
        Bytes emptyFirst;
    };
    test::Pt2Spec pt2 = pt2Spec();
    pt2.samples = {{1, 250, 0x01, 0xF0, 0x00}};
    pt2.ornaments = {{1, 200, 12}};
    test::Pt1Spec pt1;
    pt1.patterns = {{test::pt1Note(45, 1, 16), test::pt1Rest(16), test::pt1Rest(16)}};
    pt1.patterns[0][0].push_back(0xFF);
    pt1.order = {0};
    pt1.samples = {{1, 250, 0x0F, 0x80, 0x00}};
    pt1.ornaments = {test::pt1Ornament(0), test::pt1Ornament(12)};
    test::StpSpec stp = stpSpec();
    stp.samples = {{100, 1, 0x8F, 0x00, 0x00, 0x00}};
    stp.ornaments = {{200, 1, 12}};
    test::Pt2Spec emptyPt2 = pt2Spec();
    emptyPt2.patterns[0][0] = {0};
    test::Pt1Spec emptyPt1 = pt1;
    emptyPt1.patterns[0][0] = {0xFF};
    test::StpSpec emptyStp = stpSpec();
    emptyStp.patterns[0][0] = {0};
    const std::vector<Case> cases = {
        {"PT2", test::makePt2(pt2Spec()), 99, test::makePt2(pt2), test::makePt2(emptyPt2)},
        {"PT1", test::makePt1(pt1), 67, test::makePt1(pt1), test::makePt1(emptyPt1)},
        {"STP", test::makeStp(stpSpec()), 3, test::makeStp(stp), test::makeStp(emptyStp)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Bytes lost = c.module;
        const std::size_t table = lost[c.patternTablePointer] | lost[c.patternTablePointer + 1] << 8;
        test::putLe16(lost, table + 2, 0xFFF0);
        EXPECT_EQ(ZxtuneDecoderFactory().probe(sourceOf("lost", lost)), 55);
        const std::string failure = test::openFailure([&] { return open(lost); });
        EXPECT_EQ(failure.rfind("modulo " + c.format + " danneggiato: i dati a 65520 vanno oltre la fine del file", 0),
                  0u)
            << failure;
        const auto decoder = open(c.wild);
        expectPitch(renderFrames(*decoder, kRate), toneHertz(142), 0.1, 0.86);
        EXPECT_EQ(ZxtuneDecoderFactory().probe(sourceOf("empty", c.emptyFirst)), 55);
        EXPECT_EQ(test::openFailure([&] { return open(c.emptyFirst); }),
                  "modulo " + c.format + " danneggiato: il pattern della posizione 0 è vuoto");
    }
}

// CPC streams cut short, or whose copies read what was never written, fail with the reason.
TEST(ZxtuneDecoder, BrokenCpcStreamsFail) {
    std::vector<std::array<std::uint8_t, 14>> frames(40, std::array<std::uint8_t, 14>{});
    for (std::size_t f = 0; f < frames.size(); ++f) {
        frames[f][0] = static_cast<std::uint8_t>(f * 7);
    }
    Bytes cut = test::makeAyc(frames);
    cut.resize(cut.size() - 2);
    Bytes unwritten = test::makeAyc(frames);
    const std::size_t stream = (unwritten[3] | unwritten[4] << 8) + 4;
    unwritten[stream + 1] = 0x80; // the first item after the first byte copies ring position 200
    unwritten.insert(unwritten.begin() + static_cast<std::ptrdiff_t>(stream + 2), {0xFE, 200});
    for (std::size_t reg = 1; reg < 14; ++reg) {
        test::putLe16(unwritten, 3 + 3 * reg, (unwritten[3 + 3 * reg] | unwritten[4 + 3 * reg] << 8) + 2);
    }
    const std::pair<Bytes, std::string> cases[] = {
        {cut, "modulo AYC danneggiato: i dati a "},
        {unwritten, "modulo AYC danneggiato: una copia legge oltre i dati già scritti"},
    };
    for (const auto& [bytes, reason] : cases) {
        EXPECT_EQ(ZxtuneDecoderFactory().probe(sourceOf("a.ayc", bytes)), 55);
        const std::string failure = test::openFailure([&] { return open(bytes); });
        EXPECT_EQ(failure.rfind(reason, 0), 0u) << failure;
    }
}

// Sound Tracker steps a sample before playing it: without a repeat its 31st line is the last heard,
// and the 32nd interrupt is already silent.
TEST(ZxtuneDecoder, SoundTrackerSamplesFallSilentOnTheir32ndInterrupt) {
    for (const auto& [loudLine, heard] : {std::pair{30, true}, {31, false}}) {
        SCOPED_TRACE(loudLine);
        Bytes sample = test::stcToneSample(1);
        for (std::size_t line = 0; line < 32; ++line) {
            sample[1 + 3 * line] = line == static_cast<std::size_t>(loudLine) ? 0x0F : 0x00;
        }
        sample[97] = 0;
        test::StcSpec stc;
        stc.patterns = {{test::stcNote(45, 1, 0, 16), test::stcRest(16), test::stcRest(16)}};
        stc.patterns[0][0].push_back(0xFF);
        stc.positions = {{1, 0}};
        stc.samples = {sample};
        stc.ornaments = {test::stcOrnament(0, 0)};
        const std::vector<float> all = renderFrames(*open(test::makeStc(stc)), kRate);
        const double around = level(all, toneHertz(284), 0.56, 0.68);
        if (heard) {
            EXPECT_GT(around, 0.005);
        } else {
            EXPECT_LT(around, 0.001);
        }
    }
}

// One tune in Sound Tracker's three forms: compiled, uncompiled (what the editor saved) and
// recompiled for KSA's player. Sample 1's lines add and subtract, mask tone or noise, and repeat
// while channel B holds its note; channel A sets an envelope twice (the second time it does not
// restart); channel C rests with sample 3 and an envelope, which still take effect.
struct SoundTrackerForms {
    Bytes stc;
    Bytes st1;
    Bytes st3;
};

SoundTrackerForms soundTrackerForms() {
    Bytes stcSample = test::stcToneSample(1);
    stcSample[97] = 5;
    stcSample[98] = 9;
    Bytes st1Sample = test::st1Sample(0, 0, 0, 5, 9);
    Bytes st3Sample = test::st3Sample(0, 0, 0, 5, 14);
    for (int line = 0; line < 32; ++line) {
        const auto l = static_cast<std::size_t>(line);
        const int level = 15 - line / 3;
        const int addition = 0x123 + 37 * line;
        const bool adds = line % 2 == 0;
        const int noise = (5 * line) & 31;
        const int masks = (line % 7 == 6 ? 0x40 : 0) | (line % 3 != 0 ? 0x80 : 0);
        stcSample[1 + 3 * l] = static_cast<std::uint8_t>(level | (addition >> 8) << 4);
        stcSample[2 + 3 * l] = static_cast<std::uint8_t>(noise | (adds ? 0x20 : 0) | masks);
        stcSample[3 + 3 * l] = static_cast<std::uint8_t>(addition);
        st1Sample[l] = static_cast<std::uint8_t>(level);
        st1Sample[32 + l] = static_cast<std::uint8_t>(noise | masks);
        test::putLe16(st1Sample, 64 + 2 * l, static_cast<std::uint32_t>(addition | (adds ? 0x1000 : 0)));
        test::putLe16(st3Sample, 2 + 4 * l, static_cast<std::uint32_t>(adds ? addition : -addition) & 0xFFFF);
        st3Sample[4 + 4 * l] = static_cast<std::uint8_t>(level | (masks & 0x40) >> 2 | (masks & 0x80));
        st3Sample[5 + 4 * l] = static_cast<std::uint8_t>(noise);
    }
    // Samples 2 and 3: the tone alone, 3 a little lower and softer.
    Bytes stcTone = test::stcToneSample(2);
    stcTone[98] = 30;
    Bytes stcLower = stcTone;
    stcLower[0] = 3;
    for (std::size_t line = 0; line < 32; ++line) {
        stcLower[1 + 3 * line] = 0x0C;
        stcLower[2 + 3 * line] = 0xA0;
        stcLower[3 + 3 * line] = 0x40;
    }
    Bytes shifts(32, 0);
    for (std::size_t i = 0; i < shifts.size(); ++i) {
        shifts[i] = static_cast<std::uint8_t>(static_cast<int>(i % 5) - 2);
    }
    Bytes stcShifts = shifts;
    stcShifts.insert(stcShifts.begin(), 1);

    const auto empty = [](int rows) { return Bytes(static_cast<std::size_t>(rows), 0x81); };
    const auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    const std::vector<Bytes> streams = {
        join({{0x62, 0x71, 49},
              empty(3),
              {0x88, 20, 38},
              empty(3),
              {40},
              empty(1),
              {0x80},
              empty(1),
              {0x82, 55},
              empty(3),
              {0xFF}}),
        join({{0x61, 33}, empty(5), {0x8C, 7, 35}, empty(4), {0x8A, 7, 36}, empty(4)}),
        join({empty(2), {0x62, 0x70, 42}, empty(6), {0x63, 0x8E, 3, 0x80}, empty(2), {45}, empty(3)}),
    };
    test::StcSpec stc;
    stc.delay = 8;
    stc.patterns = {streams};
    stc.positions = {{1, 0}, {1, 3}};
    stc.samples = {stcSample, stcTone, stcLower};
    stc.ornaments = {test::stcOrnament(0, 0), stcShifts};

    test::St1Spec st1;
    st1.delay = 8;
    st1.samples = {st1Sample, test::st1Sample(15, 0x80, 0, 1, 30), test::st1Sample(12, 0x80, 0x1040, 1, 30)};
    st1.ornaments = {Bytes(32, 0), shifts};
    st1.patterns = {Bytes(576, 0)};
    Bytes& cells = st1.patterns[0];
    test::putSt1Cell(cells, 0, 0, test::st1Note(3, true, 4), 2, 15, 1);
    test::putSt1Cell(cells, 4, 0, test::st1Note(4, false, 3), 0, 8, 20);
    test::putSt1Cell(cells, 8, 0, test::st1Note(5, false, 3), 0, 8, 20);
    test::putSt1Cell(cells, 10, 0, test::kSt1Rest, 0, 0, 0);
    test::putSt1Cell(cells, 12, 0, test::st1Note(7, false, 4), 0, 1, 0);
    test::putSt1Cell(cells, 0, 1, test::st1Note(1, false, 2), 1, 0, 0);
    test::putSt1Cell(cells, 6, 1, test::st1Note(2, false, 2), 0, 12, 7);
    test::putSt1Cell(cells, 11, 1, test::st1Note(3, false, 3), 0, 10, 7);
    test::putSt1Cell(cells, 2, 2, test::st1Note(6, true, 3), 2, 15, 0);
    test::putSt1Cell(cells, 9, 2, test::kSt1Rest, 3, 14, 3);
    test::putSt1Cell(cells, 12, 2, test::st1Note(1, false, 3), 0, 0, 0);
    st1.positions = {{1, 0}, {1, 3}};

    test::St3Spec st3;
    st3.delay = 8;
    st3.patterns = {streams};
    st3.positions = {{0, 0}, {0, 3}};
    st3.samples = {test::st3ToneSample(), st3Sample, test::st3Sample(0, 0x8F, 0, 1, 31),
                   test::st3Sample(0x40, 0x8C, 0, 1, 31)};
    st3.ornaments = {Bytes(32, 0), shifts};
    return {test::makeStc(stc), test::makeSt1(st1), test::makeSt3(st3)};
}

TEST(ZxtuneDecoder, SoundTrackerFormsPlayAsTheirCompiledModule) {
    const SoundTrackerForms forms = soundTrackerForms();
    const std::vector<float> compiled = renderFrames(*open(forms.stc), 6 * kRate);
    ASSERT_GT(test::peak(compiled), 0.05);
    for (const auto& [name, bytes] : {std::pair{"ST1", forms.st1}, {"ST3", forms.st3}}) {
        SCOPED_TRACE(name);
        const auto decoder = open(bytes);
        EXPECT_EQ(decoder->info().format, name);
        EXPECT_EQ(decoder->info().player, "Sound Tracker");
        EXPECT_EQ(*decoder->info().duration, *open(forms.stc)->info().duration);
        EXPECT_EQ(renderFrames(*decoder, 6 * kRate), compiled);
    }
}

// KSA's player works the channels from C to A, so channel A's sample noise is the one heard when
// channels A and C both play noise.
TEST(ZxtuneDecoder, KsaRecompiledModulesGiveTheNoiseToChannelA) {
    const auto noiseSample = [](int number, int noise) {
        Bytes sample = test::stcToneSample(number);
        for (std::size_t line = 0; line < 32; ++line) {
            sample[2 + 3 * line] = static_cast<std::uint8_t>(0x40 | noise);
        }
        sample[98] = 30;
        return sample;
    };
    test::StcSpec own;
    own.patterns = {{{0x60, 0x70, 0xB0, 45, 0xFF}, test::stcRest(16), {0x61, 0xB0, 45}}};
    own.positions = {{1, 0}};
    own.samples = {noiseSample(0, 5), noiseSample(1, 25)};
    own.ornaments = {test::stcOrnament(0, 0)};
    test::StcSpec channelAs = own;
    channelAs.samples[1] = noiseSample(1, 5);
    test::St3Spec st3;
    st3.patterns = own.patterns;
    st3.positions = {{0, 0}};
    st3.samples = {test::st3Sample(0, 0x1F, 5, 1, 31), test::st3Sample(0, 0x1F, 25, 1, 31)};
    st3.ornaments = {Bytes(32, 0)};
    const std::vector<float> ksa = renderFrames(*open(test::makeSt3(st3)), kRate);
    EXPECT_EQ(ksa, renderFrames(*open(test::makeStc(channelAs)), kRate));
    EXPECT_NE(ksa, renderFrames(*open(test::makeStc(own)), kRate));
}

// The editor saves pattern n in slot n - 1; a file too short for that holds the patterns the
// position map names one after another. A file without a played pattern is no uncompiled module.
TEST(ZxtuneDecoder, UncompiledSoundTrackerFindsItsSavedPatterns) {
    const auto pattern = [](std::uint8_t note) {
        Bytes cells(576, 0);
        test::putSt1Cell(cells, 0, 0, note, 1, 0, 0);
        return cells;
    };
    const Bytes a4 = pattern(test::st1Note(1, false, 3));
    const Bytes f4 = pattern(test::st1Note(6, false, 3));
    const Bytes d5 = pattern(test::st1Note(4, false, 4));
    test::St1Spec st1;
    st1.samples = {test::st1ToneSample()};
    st1.positions = {{1, 0}, {3, 0}};
    for (const auto& saved : {std::vector<Bytes>{a4, d5}, std::vector<Bytes>{a4, f4, d5}}) {
        SCOPED_TRACE(saved.size());
        st1.patterns = saved;
        const auto decoder = open(test::makeSt1(st1));
        decoder->seek(1.0);
        expectPitch(renderFrames(*decoder, kRate / 2), toneHertz(214), 0.05, 0.45);
    }
    st1.patterns = {a4};
    EXPECT_EQ(ZxtuneDecoderFactory().probe(sourceOf("a.st1", test::makeSt1(st1))), 0);
}

// Sound Tracker's other forms: an invalid note or a stream running off the end fails with the
// reason, an empty pattern too; a loop ending before it begins and an hour of rows stay bounded.
TEST(ZxtuneDecoder, HostileSoundTrackerFormsFailOrStayBounded) {
    test::St1Spec st1;
    st1.samples = {test::st1ToneSample()};
    st1.patterns = {Bytes(576, 0)};
    st1.positions = {{1, 0}};
    test::putSt1Cell(st1.patterns[0], 2, 1, test::st1Note(5, true, 3), 1, 0, 0);
    EXPECT_EQ(test::openFailure([&] { return open(test::makeSt1(st1)); }),
              "modulo ST1 danneggiato: nota non valida nella riga 3 del pattern salvato 1");
    st1.patterns = {Bytes(576, 0)};
    st1.delay = 255;
    st1.rows = 64;
    st1.positions.assign(256, {1, 0});
    EXPECT_EQ(*open(test::makeSt1(st1))->info().duration, 3600.0);

    test::St3Spec st3;
    st3.patterns = {{{0x60, 0x70, 0xB0, 45, 0xFF}, test::stcRest(16), test::stcRest(16)}, {{0xFF}, {0x81}, {0x81}}};
    st3.positions = {{0, 0}, {1, 0}};
    st3.samples = {test::st3ToneSample()};
    st3.ornaments = {Bytes(32, 0)};
    EXPECT_EQ(test::openFailure([&] { return open(test::makeSt3(st3)); }),
              "modulo ST3 danneggiato: il pattern della posizione 1 è vuoto");
    st3.positions = {{0, 0}};
    Bytes runaway = test::makeSt3(st3);
    test::putLe16(runaway, runaway.size() - 12, static_cast<std::uint32_t>(runaway.size() - 1));
    EXPECT_EQ(ZxtuneDecoderFactory().probe(sourceOf("a.st3", runaway)), 55);
    const std::string failure = test::openFailure([&] { return open(runaway); });
    EXPECT_EQ(failure.rfind("modulo ST3 danneggiato: i dati a " + std::to_string(runaway.size()) + " vanno oltre", 0),
              0u)
        << failure;
    st3.samples = {test::st3Sample(0, 0x8F, 0, 20, 3)};
    const auto backwards = open(test::makeSt3(st3));
    EXPECT_NEAR(*backwards->info().duration, 2 * 0.96 + 10, 1e-9);
    expectPitch(renderFrames(*backwards, kRate), toneHertz(284), 0.1, 0.86);
}

} // namespace
} // namespace qz
