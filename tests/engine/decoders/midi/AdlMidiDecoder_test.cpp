#include "decoders/midi/AdlMidiDecoder.h"

#include "decoders/midi/FluidSynthDecoder.h"
#include "decoders/midi/WadFile.h"
#include "engine/decoders/midi/MidiFixtures.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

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
