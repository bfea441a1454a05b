#include "decoders/midi/AdlMidiDecoder.h"

#include "decoders/midi/FluidSynthDecoder.h"
#include "decoders/midi/WadFile.h"
#include "engine/decoders/midi/MidiFixtures.h"
#include "support/Fixtures.h"
#include "support/Pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>

namespace qz {
namespace {

using test::Bytes;
using test::errorOf;
using test::loudness;
using test::sourceOf;

const std::filesystem::path kFreedm = "/usr/share/games/doom/freedm.wad";
const std::string kMidiFolder = "openttd-openmsx/usr/share/games/openttd/baseset/openmsx/";

class AdlMidiDecoderTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(std::filesystem::exists(kFreedm)) << "freedm is not installed"; }

    AdlMidiDecoderFactory factory;
};

TEST_F(AdlMidiDecoderTest, ProbeTakesMidiAndAdlibMarkedFilesLower) {
    const Bytes midi = test::smf(0, 96, {"00 90 3C 64 60 80 3C 00 00 FF 2F 00"});
    const Bytes adlib = test::smf(0, 96, {"00 FF 7F 04 00 00 3F 01 00 FF 2F 00"});
    EXPECT_EQ(factory.probe(sourceOf(midi)), 80);
    EXPECT_EQ(factory.probe(sourceOf(test::musFile())), 80);
    EXPECT_EQ(factory.probe(sourceOf(adlib)), 50);
    EXPECT_EQ(factory.probe(sourceOf(test::hex("'RIFF' 00 00 00 00 'WAVE'"))), 0);
    EXPECT_EQ(errorOf([&] { factory.open(sourceOf(test::hex("'RIFF'")), {48000}); }), "non è un file MIDI");
    EXPECT_EQ(errorOf([&] { factory.open(sourceOf(test::smf(0, 0, {"00 FF 2F 00"})), {48000}); }),
              "adlmidi: intestazione MIDI non valida");
}

TEST_F(AdlMidiDecoderTest, DetailsNameTheEmulatorAndTheBank) {
    const auto decoder = factory.open(sourceOf(test::rmiFile()), {44100});
    const TrackInfo& info = decoder->info();
    EXPECT_EQ(info.backend, "adlmidi");
    EXPECT_EQ(info.format, "RMI");
    EXPECT_EQ(info.player, "Nuked OPL3, banco GENMIDI di freedm.wad");
    EXPECT_EQ(info.platform, "pc");
    EXPECT_EQ(info.title, "Tune");
    EXPECT_DOUBLE_EQ(*info.duration, 0.5); // the song's own length, no tail
    EXPECT_EQ(decoder->channels().at(9), "Canale 10 · batteria");
    EXPECT_NE(factory.description().find("Nuked OPL3"), std::string_view::npos);
    EXPECT_NE(factory.description().find("GENMIDI"), std::string_view::npos);
}

TEST_F(AdlMidiDecoderTest, MissingOrDamagedBankFailsTheOpen) {
    test::TempDir dir;
    const auto missing = dir.path() / "missing.wad";
    EXPECT_EQ(errorOf([&] { AdlMidiDecoderFactory(missing).open(sourceOf(test::gmfFile()), {48000}); }),
              "adlmidi: banco GENMIDI non disponibile: " + missing.string() + ": file WAD non trovato o illeggibile");
    const auto cut = dir.path() / "cut.wad";
    test::writeBytes(cut, test::cat({test::hex("'IWAD' 01 00 00 00 14 00 00 00 '#OPL_II#'"), test::le32(12),
                                     test::le32(8), test::hex("'GENMIDI' 00")}));
    EXPECT_EQ(errorOf([&] { AdlMidiDecoderFactory(cut).open(sourceOf(test::gmfFile()), {48000}); }),
              "adlmidi: banco GENMIDI non disponibile: GENMIDI: banco troncato (8 byte, ne servono 6308)");
}

// The MIDI lumps of the WAD that holds the bank, as files of their own.
std::vector<SourceFile> freedmSongs() {
    const WadFile wad(kFreedm);
    std::vector<SourceFile> songs;
    for (const WadFile::Lump& lump : wad.lumps()) {
        if (lump.name.starts_with("D_")) {
            songs.push_back({lump.name + ".mid", wad.read(lump), {}});
        }
    }
    return songs;
}

TEST_F(AdlMidiDecoderTest, RealSongsLastAsLongAsOnTheSoundFontLessItsTailAndSeek) {
    fluidsynth::setSoundFont("/usr/share/sounds/sf2/default-GM.sf2");
    FluidSynthDecoderFactory soundFont;
    std::vector<SourceFile> songs = freedmSongs();
    ASSERT_GE(songs.size(), 30u);
    for (const char* name : {"tttheme2.mid", "keep_on_rolling.mid", "harp_harmony.mid"}) {
        const auto path = test::fixture(kMidiFolder + name);
        songs.push_back({path, test::readBytes(path), {}});
    }
    for (const SourceFile& song : songs) {
        const std::string name = song.path.filename().string();
        const auto decoder = factory.open(song, {48000});
        const double duration = *decoder->info().duration;
        EXPECT_GT(duration, 20.0) << name;
        // The SoundFont backend adds a two-second tail for its releases; this one adds none.
        EXPECT_DOUBLE_EQ(duration + 2.0, *soundFont.open(song, {48000})->info().duration) << name;
        decoder->seek(duration / 3);
        EXPECT_NEAR(decoder->position(), duration / 3, 1e-4) << name;
        EXPECT_GT(loudness(*decoder, 1.5, 48000), 0.003) << name;
    }
    fluidsynth::setSoundFont("");
}

// A4 on one program, held for 0.4 s from the start: 100 ticks a quarter note at the default
// 120 beats a minute make a tick 5 ms.
Bytes programNote(int program) {
    char events[64];
    std::snprintf(events, sizeof events, "00 C0 %02X 00 90 45 64 50 80 45 00 00 FF 2F 00", program);
    return test::smf(0, 100, {events});
}

std::vector<float> renderAll(Decoder& decoder, std::uint64_t frames) {
    std::vector<float> out(2 * frames);
    std::uint64_t done = 0;
    for (std::uint64_t n = 1; n > 0 && done < frames; done += n) {
        n = decoder.render(out.data() + 2 * done, frames - done);
    }
    out.resize(2 * done);
    return out;
}

// Every melodic program sounds the SoundFont's note on the FM bank: the same pitch class always, and
// the same octave unless one of the two banks voices the instrument an octave away. Pitches are
// periods, so a voicing with a weak fundamental still gives its own note.
TEST_F(AdlMidiDecoderTest, EveryProgramSoundsAtItsSoundFontPitch) {
    fluidsynth::setSoundFont("/usr/share/sounds/sf2/default-GM.sf2");
    FluidSynthDecoderFactory soundFont;
    constexpr std::int32_t kRate = 44100;
    const auto from = static_cast<std::size_t>(0.1 * kRate);
    const auto to = static_cast<std::size_t>(0.4 * kRate);
    // Programs with no single pitch to hold the two banks to (measured FM Hz / SoundFont Hz):
    const std::set<int> noCommonPitch = {
        // bells, tuned percussion and drums whose partials are inharmonic or whose pitch falls:
        // celesta 440 / 148, glockenspiel 193 / 291, tubular bells 440 / 253, tinkle bell 440 / 118,
        // woodblock 223 / 832, taiko 222 / 109, melodic tom 220 / 215;
        8, 9, 14, 112, 115, 116, 117,
        // noises with no period on one side: orchestra hit (SoundFont), synth drum (FM), reverse
        // cymbal (SoundFont);
        55, 118, 119,
        // SoundFont voicings off the key or tuned apart: guitar harmonics 881 / 352, whistle 880 / 267;
        // fingered bass and crystal 440 / 147 (periodic only over three of A4's periods);
        // accordion 440 / 433, harmonica 881 / 433 and shakuhachi 440 / 450 (30 to 36 cents off);
        31, 33, 78, 98, 21, 22, 77,
        // sound effects.
        120, 121, 122, 123, 124, 125, 126, 127};
    // Programs a bank voices an octave off General MIDI, so that the FM note lies an octave (or two)
    // below or above the SoundFont's (measured FM Hz / SoundFont Hz). FreeDM an octave low, 220 / 441
    // each: electric piano 2, blown bottle, charang, voice lead, goblins, echoes, banjo, koto, kalimba,
    // steel drums.
    const std::set<int> octaveBelow = {5, 76, 84, 85, 101, 102, 105, 107, 108, 114};
    // FreeDM an octave high, 880 / 440 each: vibraphone, dulcimer, clean guitar, tremolo strings, harp,
    // string ensemble, synth strings, agogo. The SoundFont an octave low, 440 / 220 each: the organs (a rank
    // an octave below), xylophone, timpani, alto sax, soundtrack; its fifths lead two octaves low against
    // FreeDM's one, 220 / 110.
    const std::set<int> octaveAbove = {11, 15, 27, 44, 46, 48, 50, 113, 13, 16, 17, 18, 19, 47, 65, 97, 86};
    // FreeDM's music box two octaves high, 1762 / 442.
    const std::set<int> twoOctavesAbove = {10};
    for (int program = 0; program < 128; ++program) {
        if (noCommonPitch.contains(program)) {
            continue;
        }
        const SourceFile song{"note.mid", programNote(program), {}};
        const auto fm = factory.open(song, {kRate});
        const auto sampled = soundFont.open(song, {kRate});
        EXPECT_DOUBLE_EQ(*fm->info().duration + 2.0, *sampled->info().duration) << program;
        const std::vector<float> fmSound = renderAll(*fm, 10 * kRate);
        EXPECT_NEAR(static_cast<double>(fmSound.size() / 2), *fm->info().duration * kRate, 1.0) << program;
        const double fmHz = test::periodFrequency(fmSound, kRate, 100, 2000, from, to);
        // Played to its end, so the effects' tail dies away before the next program takes the synthesizer.
        const double sampledHz = test::periodFrequency(renderAll(*sampled, 10 * kRate), kRate, 100, 2000, from, to);
        ASSERT_GT(fmHz, 0.0) << program;
        ASSERT_GT(sampledHz, 0.0) << program;
        const double apart = test::cents(fmHz, sampledHz);
        const double octaves = std::round(apart / 1200);
        const int expectedOctaves = octaveBelow.contains(program)       ? -1
                                    : octaveAbove.contains(program)     ? 1
                                    : twoOctavesAbove.contains(program) ? 2
                                                                        : 0;
        const std::string heard = "program " + std::to_string(program) + ": " + std::to_string(fmHz) +
                                  " Hz on the FM bank, " + std::to_string(sampledHz) + " Hz on the SoundFont";
        EXPECT_NEAR(apart - 1200 * octaves, 0.0, 25.0) << heard;
        EXPECT_EQ(octaves, expectedOctaves) << heard;
    }
    fluidsynth::setSoundFont("");
}

TEST_F(AdlMidiDecoderTest, EveryHandMadeFormatPlays) {
    for (const Bytes& file : {test::xmiFile(), test::musFile(), test::hmiFile(), test::hmpFile(), test::gmfFile()}) {
        const auto decoder = factory.open(sourceOf(file), {48000});
        EXPECT_GT(loudness(*decoder, 10.0, 48000), 0.001) << decoder->info().format;
    }
}

// Channel c strikes its note at c x 0.5 s and holds it 0.2 s; the drum channel strikes a bass drum.
Bytes oneNotePerChannel() {
    std::string events;
    for (int c = 0; c < 16; ++c) {
        const char* key = c == 9 ? "24" : "3C";
        const std::string channel(1, "0123456789ABCDEF"[c]);
        events += (c == 0 ? "00 9" : "3A 9") + channel + " " + key + " 64 26 8" + channel + " " + key + " 00 ";
    }
    return test::smf(0, 96, {events + "00 FF 2F 00"});
}

// Loudness around each channel's note, reached by a seek that starts just before it.
std::vector<double> windows(Decoder& decoder) {
    std::vector<double> out;
    for (int c = 0; c < 16; ++c) {
        decoder.seek(std::max(0.0, c * 0.5 - 0.05));
        out.push_back(loudness(decoder, 0.3, 48000));
    }
    return out;
}

TEST_F(AdlMidiDecoderTest, EachChannelsMuteRemovesItsNotes) {
    const auto decoder = factory.open(sourceOf(oneNotePerChannel()), {48000});
    const std::vector<double> open = windows(*decoder);
    for (const int muted : {0, 1}) {
        for (int c = 0; c < 16; ++c) {
            decoder->setChannelMuted(c, c % 2 == muted);
        }
        const std::vector<double> heard = windows(*decoder);
        for (int c = 0; c < 16; ++c) {
            ASSERT_GT(open[c], 0.003) << c;
            if (c % 2 == muted) {
                EXPECT_LT(heard[c], open[c] * 0.01) << c;
            } else {
                EXPECT_NEAR(heard[c], open[c], open[c] * 0.05) << c;
            }
        }
    }
}

TEST_F(AdlMidiDecoderTest, RenderStaysWithinTheSongAndSeekClampsToItsLength) {
    const auto decoder = factory.open(sourceOf(test::gmfFile()), {44100});
    const double duration = *decoder->info().duration;
    std::vector<float> out(2 * 1000);
    std::uint64_t total = 0;
    for (std::uint64_t n = 1; n > 0; total += n) {
        n = decoder->render(out.data(), 1000);
        ASSERT_LE(n, 1000u);
    }
    EXPECT_NEAR(static_cast<double>(total), duration * 44100, 1.0);
    EXPECT_EQ(decoder->render(out.data(), 1000), 0u);
    decoder->seek(duration + 100);
    EXPECT_DOUBLE_EQ(decoder->position(), static_cast<std::uint64_t>(duration * 44100) / 44100.0);
    EXPECT_EQ(decoder->render(out.data(), 1000), 0u);
    decoder->seek(-1);
    EXPECT_EQ(decoder->position(), 0.0);
    EXPECT_GT(loudness(*decoder, 1.0, 44100), 0.001);
}

} // namespace
} // namespace qz
