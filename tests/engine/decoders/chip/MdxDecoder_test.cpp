#include "decoders/chip/MdxDecoder.h"

#include "MdxFiles.h"
#include "support/Pitch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qz {
namespace {

using test::Bytes;
using test::describe;
using test::MdxSpec;
using test::MdxTrack;
using test::notePitch;
using test::renderFrames;
using test::sourceOf;
using test::tickSeconds;

constexpr std::int32_t kRate = 48000;
constexpr double kHeard = 0.008; // a sine voice at the default volume gives about 0.02
constexpr double kSilent = 0.001;

std::unique_ptr<Decoder> open(const MdxSpec& spec, const std::filesystem::path& path = "song.mdx") {
    return MdxDecoderFactory().open(sourceOf(path, test::makeMdx(spec)), OutputSpec{kRate});
}

// Strength of a pitch between two times, in seconds.
double level(const std::vector<float>& stereo, double hz, double from, double to) {
    return test::toneLevel(stereo, hz, kRate, static_cast<std::size_t>(from * kRate),
                           static_cast<std::size_t>(to * kRate));
}

std::vector<float> renderAll(Decoder& decoder) {
    return renderFrames(decoder, static_cast<std::uint64_t>(4000 * kRate));
}

// Output frames of a stretch of the song: the resampler gives out the part of a frame the song ends in.
std::uint64_t framesOf(double seconds) {
    return static_cast<std::uint64_t>(std::ceil(seconds * kRate));
}

// Eight FM tracks, each holding one note of its own for two seconds' worth of ticks.
constexpr int kNotes[] = {30, 33, 37, 40, 44, 47, 51, 54};

MdxSpec eightNotes() {
    MdxSpec spec;
    for (int t = 0; t < 8; ++t) {
        spec.tracks[static_cast<std::size_t>(t)].voice(1).note(kNotes[t], 96).note(kNotes[t], 48);
    }
    return spec;
}

TEST(MdxDecoder, ProbeReadsTheHeader) {
    MdxSpec plain;
    plain.tracks[0].voice(1).note(40, 48);
    const Bytes song = test::makeMdx(plain);
    const auto withTitle = [&](std::size_t titleBytes) {
        MdxSpec spec = plain;
        spec.title.assign(titleBytes, 'T');
        return test::makeMdx(spec);
    };
    const auto withPdxName = [&](std::size_t nameBytes) {
        MdxSpec spec = plain;
        spec.pdx.assign(nameBytes, 'p');
        return test::makeMdx(spec);
    };
    Bytes trackPastEnd = song;
    const std::size_t body = plain.title.size() + 4;
    test::putBe16(trackPastEnd, body + 2 + 2 * 8, static_cast<std::uint32_t>(song.size() - body));
    const struct {
        const char* name;
        Bytes bytes;
        std::int32_t score;
    } cases[] = {
        {"SONG.MDX", song, 80},
        {"song.mdx", song, 80},
        {"song.txt", song, 0},
        {"long.mdx", withTitle(1021), 80}, // the 0x1A at offset 1023
        {"long.mdx", withTitle(1022), 0},  // at 1024: beyond the window
        {"bank.mdx", withPdxName(256), 80},
        {"bank.mdx", withPdxName(257), 0},
        {"cut.mdx", Bytes(song.begin(), song.begin() + static_cast<std::ptrdiff_t>(body + 10)), 0},
        {"past.mdx", trackPastEnd, 0},
        {"tiny.mdx", Bytes{0x0D, 0x0A}, 0},
    };
    MdxDecoderFactory factory;
    for (const auto& c : cases) {
        EXPECT_EQ(factory.probe(sourceOf(c.name, c.bytes)), c.score) << c.name << " " << c.bytes.size();
        const std::string opened = test::openFailure([&] { return factory.open(sourceOf(c.name, c.bytes), {kRate}); });
        EXPECT_EQ(opened, c.score > 0 ? "opened" : "non è un MDX") << c.name;
    }
}

TEST(MdxDecoder, EachFmTrackPlaysItsNoteForItsLengthAndMutesAlone) {
    const auto decoder = open(eightNotes());
    const double seconds = tickSeconds(144);
    EXPECT_EQ(describe(decoder->info()),
              describe({"mdx", "MDX", "driver MDX di Quaverlark", "x68000", "Test", "", 1, 0, seconds}));
    EXPECT_EQ(decoder->channels(),
              (std::vector<std::string>{"FM A", "FM B", "FM C", "FM D", "FM E", "FM F", "FM G", "FM H", "PCM P"}));
    const std::vector<float> all = renderAll(*decoder);
    EXPECT_EQ(all.size() / 2, framesOf(seconds));
    for (const int n : kNotes) {
        EXPECT_GT(level(all, notePitch(n), 0.2, 1.2), kHeard) << n;
    }
    EXPECT_LT(level(all, notePitch(42), 0.2, 1.2), kSilent);
    for (int muted = 0; muted < 8; ++muted) {
        const auto again = open(eightNotes());
        again->setChannelMuted(muted, true);
        const std::vector<float> sound = renderAll(*again);
        for (int t = 0; t < 8; ++t) {
            const double heard = level(sound, notePitch(kNotes[t]), 0.2, 1.2);
            if (t == muted) {
                EXPECT_LT(heard, kSilent) << t;
            } else {
                EXPECT_GT(heard, kHeard) << muted << " " << t;
            }
        }
    }
}

// The pitch of a note over the whole range, from outside the driver: the MDX format names note
// byte 0x80 + n as the note n + 3 semitones above octave 0's C (0x80 is o0d+, 0x80 + 54 is o4a), and
// its driver writes it, with the detune in 1/64 semitone, as the YM2151's key code of octave n / 12
// and the (n % 12)-th note code from C#, and the key fraction. The YM2151's data sheet: note codes
// C#, D, D#, E, F, F#, G, G#, A, A#, B, C are 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14; key code 0x4A
// is 440 Hz at 3,579,545 Hz; a key fraction step is 1/64 semitone; the pitch follows the clock, which
// is 4 MHz on the X68000. So each note sounds about 7.7 cents below its equal-tempered name.
TEST(MdxDecoder, NotesSoundAtTheirKeyCodesPitchOverTheRange) {
    const int noteCodes[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    const auto dataSheetPitch = [](int kc, int kf) {
        const int semitoneAboveCSharp[16] = {0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1};
        const double semitones = semitoneAboveCSharp[kc & 15] - 8 + kf / 64.0;
        return 440.0 * 4000000.0 / 3579545.0 * std::exp2((kc >> 4) - 4 + semitones / 12);
    };
    const struct {
        int note;
        int detune;
    } notes[] = {{6, 0}, {17, 0}, {29, 32}, {40, 0}, {54, 0}, {60, -16}, {71, 0}, {83, 48}, {90, 0}};
    constexpr int kTicks = 24;
    MdxSpec spec;
    spec.tracks[0].voice(1);
    for (const auto& n : notes) {
        spec.tracks[0].detune(n.detune).note(n.note, kTicks);
    }
    const std::vector<float> all = renderAll(*open(spec));
    for (std::size_t i = 0; i < std::size(notes); ++i) {
        const int pitch = notes[i].note * 64 + notes[i].detune;
        const int semitone = pitch / 64;
        const int kc = (semitone / 12) << 4 | noteCodes[semitone % 12];
        const double expected = dataSheetPitch(kc, pitch % 64);
        const double named = 440.0 * std::exp2((notes[i].note + notes[i].detune / 64.0 - 54) / 12);
        EXPECT_NEAR(test::cents(expected, named), -7.7, 0.1);
        const double start = tickSeconds(kTicks * static_cast<double>(i));
        const double heard =
            test::peakFrequency(all, kRate, 20, 12000, static_cast<std::size_t>((start + 0.04) * kRate),
                                static_cast<std::size_t>((start + tickSeconds(kTicks) - 0.02) * kRate));
        EXPECT_NEAR(test::cents(heard, expected), 0.0, 20.0)
            << "note " << notes[i].note << " detune " << notes[i].detune;
    }
}

TEST(MdxDecoder, TempoChangesForEveryTrackAtItsTick) {
    MdxSpec spec;
    spec.tracks[0].voice(1).note(40, 48).tempo(100).note(52, 48);
    spec.tracks[1].voice(1).note(45, 96);
    const auto decoder = open(spec);
    const double change = tickSeconds(48);
    const double seconds = change + tickSeconds(48, 100);
    EXPECT_DOUBLE_EQ(*decoder->info().duration, seconds);
    const std::vector<float> all = renderAll(*decoder);
    EXPECT_EQ(all.size() / 2, framesOf(seconds));
    EXPECT_GT(level(all, notePitch(40), 0, change), kHeard);
    EXPECT_LT(level(all, notePitch(52), 0, change - 0.01), kSilent);
    EXPECT_GT(level(all, notePitch(52), change + 0.05, seconds), kHeard);
    // The second track's note took the new tempo for its last 48 ticks: it sounds to the end.
    EXPECT_GT(level(all, notePitch(45), seconds - 0.3, seconds - 0.05), kHeard);
}

TEST(MdxDecoder, RepeatLeavesAtItsExitOnTheLastPass) {
    MdxSpec spec;
    spec.tracks[0].voice(1).repeatStart(3).note(40, 12).repeatEscape().note(47, 12).repeatEnd().note(54, 12);
    const auto decoder = open(spec);
    const double last = tickSeconds(3 * 12 + 2 * 12);
    EXPECT_DOUBLE_EQ(*decoder->info().duration, last + tickSeconds(12));
    const std::vector<float> all = renderAll(*decoder);
    EXPECT_LT(level(all, notePitch(54), 0, last - 0.01), kSilent);
    EXPECT_GT(level(all, notePitch(54), last + 0.02, last + tickSeconds(12)), kHeard);
    // The escaped note sounds in the first two passes only: none of it just before the last note.
    EXPECT_LT(level(all, notePitch(47), last - tickSeconds(12) + 0.03, last - 0.01), kSilent);
    EXPECT_GT(level(all, notePitch(47), tickSeconds(12) + 0.02, tickSeconds(24) - 0.01), kHeard);
}

TEST(MdxDecoder, LoopPlaysTwiceThenTheSongEnds) {
    MdxSpec spec;
    spec.tracks[0].voice(1).note(40, 24).loopPoint().note(47, 48).end();
    spec.tracks[1].voice(1).loopPoint().note(54, 16).end(); // shorter loop, turns more often
    spec.tracks[2].voice(1).note(33, 8);                    // no loop at all
    const auto decoder = open(spec);
    const double seconds = tickSeconds(24 + 2 * 48);
    EXPECT_DOUBLE_EQ(*decoder->info().duration, seconds);
    const std::vector<float> all = renderAll(*decoder);
    EXPECT_EQ(all.size() / 2, framesOf(seconds));
    EXPECT_GT(level(all, notePitch(47), seconds - 0.4, seconds - 0.02), kHeard);
    EXPECT_GT(level(all, notePitch(54), seconds - 0.1, seconds - 0.01), kHeard); // its eighth note from 112 ticks
    EXPECT_EQ(decoder->render(std::vector<float>(64).data(), 32), 0u);
}

TEST(MdxDecoder, SyncWaitHoldsATrackUntilAnotherSendsIt) {
    MdxSpec spec;
    spec.tracks[0].voice(1).note(40, 48).syncSend(1).note(40, 48);
    spec.tracks[1].voice(1).syncWait().note(50, 48);
    const auto decoder = open(spec);
    const std::vector<float> all = renderAll(*decoder);
    const double sent = tickSeconds(48);
    EXPECT_LT(level(all, notePitch(50), 0, sent - 0.01), kSilent);
    EXPECT_GT(level(all, notePitch(50), sent + 0.05, 2 * sent - 0.02), kHeard);
}

// Hostile songs: each opens at once, with a bounded length.
TEST(MdxDecoder, RunawaySongsEndOrStopAtHalfAnHour) {
    const auto song = [](auto fill) {
        MdxSpec spec;
        fill(spec.tracks[0].voice(1));
        return test::makeMdx(spec);
    };
    // The song's last bytes are a note without its length.
    MdxSpec cut;
    cut.voices.clear();
    cut.tracks[8].note(40, 24);
    Bytes noteCut = test::makeMdx(cut);
    noteCut.resize(noteCut.size() - 3);
    noteCut.push_back(0x90);
    test::putBe16(noteCut, cut.title.size() + 4, 0); // the voices would have begun past the new end
    const struct {
        const char* name;
        Bytes bytes;
        double seconds;
    } cases[] = {
        {"loop without time", song([](MdxTrack& t) { t.loopPoint().end(); }), 0.0},
        {"nested repeats without time", song([](MdxTrack& t) {
             t.repeatStart(255).repeatStart(255).repeatStart(255).repeatEnd().repeatEnd().repeatEnd().note(40, 8);
         }),
         0.0},
        {"note cut by the end", noteCut, tickSeconds(24)},
        {"unknown command", song([](MdxTrack& t) {
             t.note(40, 24).put({0xE0, 1, 2}).note(40, 24);
         }),
         tickSeconds(24)},
        {"sync never sent", song([](MdxTrack& t) { t.syncWait().note(40, 24); }), 0.0},
    };
    for (const auto& c : cases) {
        const auto decoder = MdxDecoderFactory().open(sourceOf("song.mdx", c.bytes), OutputSpec{kRate});
        EXPECT_DOUBLE_EQ(*decoder->info().duration, c.seconds) << c.name;
    }
    MdxSpec endless;
    endless.tracks[0].tempo(0).voice(1).repeatStart(255).repeatStart(255).rest(128).repeatEnd().repeatEnd();
    const auto decoder = open(endless);
    const double seconds = *decoder->info().duration;
    EXPECT_GE(seconds, 1800.0);
    EXPECT_LT(seconds, 1800.0 + tickSeconds(1, 0));
    decoder->seek(1799.5);
    EXPECT_EQ(renderAll(*decoder).size() / 2, framesOf(seconds - 1799.5));
}

TEST(MdxDecoder, PitchAndTimingCommands) {
    const double note = tickSeconds(96);
    const double delay = tickSeconds(48);
    const double half = tickSeconds(24); // half an LFO cycle below
    // Each case: the pitch heard in one stretch, and a pitch that is not heard in another.
    const struct {
        const char* name;
        MdxTrack track;
        double heard, heardFrom, heardTo;
        double quiet, quietFrom, quietTo;
    } cases[] = {
        {"detune up a semitone", MdxTrack().voice(1).detune(64).note(40, 96), notePitch(41), 0.2, 1.2, notePitch(40),
         0.2, 1.2},
        {"detune down half of one", MdxTrack().voice(1).detune(-32).note(40, 96), notePitch(39.5), 0.2, 1.2,
         notePitch(40), 0.2, 1.2},
        {"key-on delay", MdxTrack().voice(1).keyOnDelay(48).note(40, 96), notePitch(40), delay + 0.03, note,
         notePitch(40), 0, delay - 0.01},
        // An octave up over the note's 96 ticks, in 1/16384 semitones a tick: near its end it is there.
        {"portamento", MdxTrack().voice(1).portamento(12 * 16384 / 96).note(40, 96), notePitch(51.8), note - 0.04,
         note - 0.01, notePitch(51.8), 0, 0.03},
        {"gate of four eighths", MdxTrack().voice(1).put({0xF8, 4}).note(40, 96), notePitch(40), 0.1, 0.6,
         notePitch(40), 0.75, 1.3},
        {"gate cutting 48 ticks", MdxTrack().voice(1).put({0xF8, 256 - 48}).note(40, 96), notePitch(40), 0.1, 0.6,
         notePitch(40), 0.75, 1.3},
        {"tie holding past the gate", MdxTrack().voice(1).put({0xF8, 4}).tie().note(40, 96).note(47, 48), notePitch(40),
         0.75, 1.3, notePitch(47), 0.75, 1.3},
        // A square wave a semitone deep, 48 ticks a cycle: up for 24 ticks, then down.
        {"vibrato up", MdxTrack().voice(1).pitchLfo(1, 12, 16384).note(40, 96), notePitch(41), 0.03, 0.3, notePitch(39),
         0.03, 0.3},
        {"vibrato down", MdxTrack().voice(1).pitchLfo(1, 12, 16384).note(40, 96), notePitch(39), half + 0.03,
         2 * half - 0.02, notePitch(41), half + 0.03, 2 * half - 0.02},
        {"vibrato after its delay", MdxTrack().voice(1).put({0xE9, 24}).pitchLfo(1, 12, 16384).note(40, 96),
         notePitch(41), half + 0.03, 2 * half - 0.02, notePitch(41), 0.03, 0.3},
        // A square wave 40 level steps (30 dB) deep: quiet for 24 ticks, then at full volume.
        {"tremolo", MdxTrack().voice(1).put({0xEB, 1}).word(12).word(40).note(40, 96), notePitch(40), half + 0.03,
         2 * half - 0.02, notePitch(40), 0.03, 0.3},
    };
    for (const auto& c : cases) {
        MdxSpec spec;
        spec.tracks[0] = c.track;
        const std::vector<float> all = renderAll(*open(spec));
        const double heard = level(all, c.heard, c.heardFrom, c.heardTo);
        EXPECT_GT(heard, kHeard) << c.name;
        EXPECT_LT(level(all, c.quiet, c.quietFrom, c.quietTo), heard / 10) << c.name;
    }
}

TEST(MdxDecoder, VolumeStepsAreTwoDecibels) {
    const auto at = [](int volume) {
        MdxSpec spec;
        spec.tracks[0].voice(1).volume(volume).note(40, 96);
        return level(renderAll(*open(spec)), notePitch(40), 0.3, 1.0);
    };
    const double loudest = at(15);
    EXPECT_NEAR(20 * std::log10(loudest / at(7)), 16.0, 1.0);
    EXPECT_NEAR(20 * std::log10(loudest / at(0)), 30.0, 1.0);
    EXPECT_NEAR(20 * std::log10(at(0x80 + 127) / loudest), 1.5, 0.5);
}

TEST(MdxDecoder, SeekLandsOnTheNoteOfItsTime) {
    MdxSpec spec;
    spec.tracks[0].voice(1).note(40, 96).note(50, 96);
    spec.tracks[1].voice(1).note(33, 192);
    const auto decoder = open(spec);
    const double second = tickSeconds(96);
    decoder->setChannelMuted(1, true);
    decoder->seek(second + 0.3);
    EXPECT_NEAR(decoder->position(), second + 0.3, 1.0 / kRate);
    std::vector<float> after = renderFrames(*decoder, framesOf(0.4));
    EXPECT_GT(level(after, notePitch(50), 0.05, 0.4), kHeard);
    EXPECT_LT(level(after, notePitch(40), 0.05, 0.4), kSilent);
    EXPECT_LT(level(after, notePitch(33), 0.05, 0.4), kSilent); // the mute survives the seek
    decoder->setChannelMuted(1, false);
    decoder->seek(0.2);
    after = renderFrames(*decoder, framesOf(0.4));
    EXPECT_GT(level(after, notePitch(40), 0.05, 0.4), kHeard);
    EXPECT_GT(level(after, notePitch(33), 0.05, 0.4), kHeard);
    decoder->seek(-3);
    EXPECT_EQ(decoder->position(), 0.0);
    decoder->seek(100);
    EXPECT_NEAR(decoder->position(), 2 * second, 1.0 / kRate);
    EXPECT_EQ(renderAll(*decoder).size(), 0u);
    decoder->selectSubsong(0);
    EXPECT_EQ(renderAll(*decoder).size() / 2, framesOf(2 * second));
    EXPECT_EQ(test::openFailure([&] {
                  decoder->selectSubsong(1);
                  return std::unique_ptr<Decoder>();
              }),
              "sottobrano 2 non valido");
}

TEST(MdxDecoder, MutingStopsTheSoundingNoteAndUnmutingWaitsForTheNext) {
    MdxSpec spec;
    spec.tracks[2].voice(1).note(40, 96).note(40, 96);
    const auto decoder = open(spec);
    renderFrames(*decoder, framesOf(0.5));
    decoder->setChannelMuted(2, true);
    decoder->setChannelMuted(16, true); // no such channel: nothing changes
    std::vector<float> sound = renderFrames(*decoder, framesOf(0.3));
    EXPECT_LT(level(sound, notePitch(40), 0.1, 0.3), kSilent);
    decoder->setChannelMuted(2, false);
    sound = renderAll(*decoder);
    const double next = tickSeconds(96) - 0.8;
    EXPECT_LT(level(sound, notePitch(40), 0, next - 0.01), kSilent);
    EXPECT_GT(level(sound, notePitch(40), next + 0.05, next + 0.5), kHeard);
}

TEST(MdxDecoder, AdpcmSamplesPlayFromTheBankAtTheirRate) {
    test::TempDir dir;
    test::writeBytes(dir.path() / "BANK.PDX", test::makePdx({test::adpcmSine(1000, 15625, 0.6)}));
    const struct {
        std::size_t tracks;
        std::size_t pcmTrack;
        int frequency;
        double hz;
    } cases[] = {{9, 8, 4, 1000}, {9, 8, 2, 500}, {16, 9, 4, 1000}, {16, 15, 3, 1000 * 10416.67 / 15625}};
    for (const auto& c : cases) {
        MdxSpec spec;
        spec.pdx = "bank";
        spec.tracks.resize(c.tracks);
        spec.tracks[c.pcmTrack].frequency(c.frequency).volume(15).note(0, 48);
        const auto decoder = open(spec, dir.path() / "song.mdx");
        EXPECT_EQ(decoder->info().player, "driver MDX di Quaverlark con il PDX");
        EXPECT_EQ(decoder->info().format, c.tracks == 16 ? "MDX (PCM8)" : "MDX");
        EXPECT_EQ(decoder->channels().size(), c.tracks);
        EXPECT_EQ(decoder->channels().back(), c.tracks == 16 ? "PCM W" : "PCM P");
        const std::vector<float> all = renderAll(*decoder);
        EXPECT_GT(level(all, c.hz, 0.05, 0.3), kHeard) << c.pcmTrack << " " << c.frequency;
        EXPECT_LT(level(all, c.hz * 1.5, 0.05, 0.3), kSilent);
        decoder->seek(0);
        decoder->setChannelMuted(static_cast<std::int32_t>(c.pcmTrack), true);
        EXPECT_LT(level(renderAll(*decoder), c.hz, 0.05, 0.3), kSilent) << c.pcmTrack;
    }
}

// The C interface takes a bare file name, which leaves the song's folder empty: the bank is then
// looked for in the current folder, in any letter case.
TEST(MdxDecoder, SongOpenedByABareNameFindsItsBankInTheCurrentFolder) {
    test::TempDir dir;
    test::writeBytes(dir.path() / "Bank.PDX", test::makePdx({test::adpcmSine(1000, 15625, 0.6)}));
    MdxSpec spec;
    spec.pdx = "bank.pdx";
    spec.tracks.resize(9);
    spec.tracks[8].frequency(4).volume(15).note(0, 48);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const auto decoder = open(spec, "song.mdx");
    std::filesystem::current_path(previous);
    EXPECT_EQ(decoder->info().player, "driver MDX di Quaverlark con il PDX");
    EXPECT_GT(level(renderAll(*decoder), 1000, 0.05, 0.3), kHeard);
}

// The bank's name comes from the song: it is looked up only inside the song's own folder.
TEST(MdxDecoder, PdxNameNeverLeavesTheSongsFolder) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "songs" / "deeper");
    const Bytes bank = test::makePdx({test::adpcmSine(1000, 15625, 0.6)});
    test::writeBytes(dir.path() / "bank.pdx", bank);
    test::writeBytes(dir.path() / "songs" / "deeper" / "bank.pdx", bank);
    const std::string absolute = (dir.path() / "bank.pdx").string();
    for (const std::string& name : {std::string("../bank.pdx"), std::string("deeper/bank.pdx"), absolute}) {
        MdxSpec spec;
        spec.pdx = name;
        spec.tracks[8].volume(15).note(0, 48);
        const auto decoder = open(spec, dir.path() / "songs" / "song.mdx");
        EXPECT_EQ(decoder->info().player, "driver MDX di Quaverlark, senza il PDX") << name;
        EXPECT_LT(level(renderAll(*decoder), 1000, 0.05, 0.3), kSilent) << name;
    }
}

TEST(MdxDecoder, BankEntriesPastItsEndAreCut) {
    test::TempDir dir;
    Bytes bank = test::makePdx({test::adpcmSine(1000, 15625, 0.2)});
    test::putBe16(bank, 4, 0x7FFF); // sample 0 claims far more than the bank holds
    test::putBe16(bank, 8, 0x7FFF); // sample 1 starts beyond the end
    test::writeBytes(dir.path() / "bank.pdx", bank);
    MdxSpec spec;
    spec.pdx = "bank.pdx";
    spec.tracks[8].volume(15).note(0, 96).note(1, 96);
    const std::vector<float> all = renderAll(*open(spec, dir.path() / "song.mdx"));
    EXPECT_GT(level(all, 1000, 0.02, 0.18), kHeard);
    EXPECT_LT(test::peak(std::vector<float>(all.begin() + 2 * static_cast<std::ptrdiff_t>(framesOf(0.25)), all.end())),
              0.001);
}

} // namespace
} // namespace qz
