#include "decoders/midi/AdplugDecoder.h"

#include "AdlibFiles.h"
#include "MidiFixtures.h"
#include "core/BuiltinDecoders.h"
#include "engine/decoders/chip/ChipTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qz {
namespace {

using namespace qz::test;

using Names = std::vector<std::string>;

constexpr std::int32_t kRate = 44100;
constexpr double kRawClockHz = 1193180.0;
constexpr std::uint16_t kSixtyHz = 19886; // RAW timer divisor
// The emulator's output with every voice off stays within its lowest bit.
constexpr double kSilence = 1e-3;

std::unique_ptr<Decoder> open(const char* name, const Bytes& bytes, std::int32_t rate = kRate) {
    return AdplugDecoderFactory().open(sourceOf(name, bytes), OutputSpec{rate});
}

// Two voices and the bass drum for a quarter of a second at 560 Hz, with a title in the footer.
Bytes imfTune(std::string_view title = "Imf Tune") {
    std::vector<ImfEntry> entries = imfWrites(join({voice(0), voice(1), voice(6)}));
    entries.insert(entries.end(), {{0xB6, kKeyOffHigh, 0},
                                   {0xB0, kKeyOnHigh, 0},
                                   {0xB1, kKeyOnHigh + 4, 0},
                                   {0xBD, 0x30, 140},
                                   {0xB0, kKeyOffHigh, 0},
                                   {0xBD, 0x20, 0}});
    return imf(entries, title);
}

// One held note on channel 3 (fourth) for `delays` ticks at the timer's rate, then the end.
Bytes rawTune(std::uint16_t clock, const std::vector<int>& delays) {
    return raw(clock, join({voice(3), {{0xB3, kKeyOnHigh}}}), delays);
}

TEST(AdplugDecoder, HandMadeTunesProbeOpenAndPlay) {
    const struct {
        const char* name;
        Bytes bytes;
        std::int32_t score;
        const char* format;
        const char* title;
        Names channels;
    } cases[] = {
        {"song.imf", imfTune(), 60, "IMF File Format", "Imf Tune", {"Canale 1", "Canale 2", "Canale 7 · batteria"}},
        {"capture.dro",
         droV1(join({voice(2), voice(4), {{0xB2, kKeyOnHigh}, {0xB4, kKeyOnHigh}}}), 300),
         60,
         "DOSBox Raw OPL v0.1",
         "",
         {"Canale 3", "Canale 5"}},
        {"capture2.DRO",
         droV2(
             {{0, join({voice(0), {{0xB0, kKeyOnHigh}}})}, {1, join({{{0x05, 0x01}}, voice(2), {{0xB2, kKeyOnHigh}}})}},
             1),
         60,
         "DOSBox Raw OPL v2.0",
         "",
         {"Canale 1", "Canale 12"}},
        {"capture.raw", rawTune(kSixtyHz, {30}), 60, "Raw AdLib Capture", "", {"Canale 4"}},
        {"tune.vgm",
         vgm(join({voice(5), {{0xB5, kKeyOnHigh}}}), 22050),
         85,
         "Video Game Music 1.51 (OPL2)",
         "",
         {"Canale 6"}},
        {"tune.cmf", cmf(96, "Cmf Tune", 48), 60, "Creative Music File (CMF)", "Cmf Tune", {"Canale 1"}},
        {"tune.mid", midi(true, 48), 85, "AdLib MIDIPlay File", "", {"Canale 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AdplugDecoderFactory().probe(sourceOf(c.name, c.bytes)), c.score);
        const auto decoder = open(c.name, c.bytes);
        const TrackInfo& info = decoder->info();
        EXPECT_EQ(info.backend, "adplug");
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.player, "");
        EXPECT_EQ(info.platform, "pc");
        EXPECT_EQ(info.title, c.title);
        EXPECT_EQ(info.subsongCount, 1);
        EXPECT_EQ(info.currentSubsong, 0);
        EXPECT_TRUE(info.duration.has_value());
        EXPECT_EQ(decoder->channels(), c.channels);
        EXPECT_GT(peak(renderFrames(*decoder, kRate / 4)), 0.05);
    }
}

TEST(AdplugDecoder, MidiFilesWithAnAdlibEventGoToTheMidiPlayFilePlayer) {
    const struct {
        const char* name;
        Bytes bytes;
        std::int32_t score;
    } cases[] = {
        {"tune.mid", midi(true, 48), 85}, {"TUNE.MDI", midi(true, 48), 85}, // already named so
        {"tune", midi(true, 48), 85},                                       // no extension to replace
        {"tune.bin", midi(true, 48), 85}, {"tune.bin", midi(false, 48), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AdplugDecoderFactory().probe(sourceOf(c.name, c.bytes)), c.score) << c.name;
    }
    // The event in a file that is no MIDI file renames nothing.
    Bytes notMidi = midi(true, 48);
    notMidi[0] = 'X';
    EXPECT_EQ(AdplugDecoderFactory().probe(sourceOf("tune.bin", notMidi)), 0);
}

// AdPlug's own MIDI player would take them, play nothing and end at once; the MIDI backends play them.
TEST(AdplugDecoder, MidiFamilyFilesWithoutTheAdlibEventAreLeftToTheMidiBackends) {
    Bytes damaged = midi(false, 48);
    damaged[13] = 0x09; // the track count of the header names more tracks than there are
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"tune.mid", midi(false, 48)}, {"damaged.mid", damaged},      {"tune.rmi", rmiFile()}, {"tune.xmi", xmiFile()},
        {"tune.mus", musFile()},       {"tune.hmi", hmiFile()},       {"tune.hmp", hmpFile()}, {"tune.gmf", gmfFile()},
        {"tune.sci", midi(false, 48)}, {"tune.cmf", midi(false, 48)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AdplugDecoderFactory().probe(sourceOf(c.name, c.bytes)), 0);
        EXPECT_THROW(open(c.name, c.bytes), DecoderError);
    }
}

TEST(AdplugDecoder, FilesNoPlayerLoadsAreRefused) {
    const Bytes garbage(300, 'x');
    for (const char* name : {"noise.bin", "noise.imf.txt", "noise.raw", "noise.dro", "noise.vgm"}) {
        EXPECT_EQ(AdplugDecoderFactory().probe(sourceOf(name, garbage)), 0) << name;
    }
    try {
        open("noise.dro", garbage);
        FAIL() << "opened garbage";
    } catch (const DecoderError& error) {
        EXPECT_STREQ(error.what(), "formato AdLib non riconosciuto");
    }
}

TEST(AdplugDecoder, ScreamTrackerModulesAreLeftToTheTrackerBackend) {
    // Even one with AdLib instruments, which AdPlug's own player for them would take.
    for (const SourceFile& module :
         {sourceOf(fixture("pathogen/usr/share/pathogen/music.s3m")), sourceOf("adlib.s3m", adlibS3m())}) {
        EXPECT_EQ(AdplugDecoderFactory().probe(module), 0) << module.path;
        EXPECT_THROW(AdplugDecoderFactory().open(module, OutputSpec{kRate}), DecoderError);
    }
}

TEST(AdplugDecoder, TakesItsPlaceAndWinsTheFilesOthersAlsoClaim) {
    DecoderRegistry registry;
    registerBuiltinDecoders(registry);
    const auto& factories = registry.factories();
    const auto place = [&](std::string_view id) {
        return std::find_if(factories.begin(), factories.end(), [&](const auto& f) { return f->name() == id; }) -
               factories.begin();
    };
    EXPECT_EQ(place("adplug") + 1, place("openmpt"));
    EXPECT_EQ(registry.find("adplug")->description(),
              "AdPlug: formati AdLib dei giochi DOS (RAD, HSC, D00, A2M, CMF, IMF, DRO, ROL, ...)");

    const SourceFile tune = sourceOf("tune.vgm", vgm(join({voice(0), {{0xB0, kKeyOnHigh}}}), 22050));
    const auto candidates = registry.probe(tune);
    ASSERT_GE(candidates.size(), 2u);
    EXPECT_EQ(candidates[0].factory->name(), "adplug");
    EXPECT_EQ(candidates[0].score, 85);
    EXPECT_EQ(candidates[1].factory->name(), "gme");
    EXPECT_EQ(registry.open(tune, OutputSpec{})->info().backend, "adplug");

    // The MIDI backends leave MIDIPlay files to this one.
    EXPECT_EQ(registry.open(sourceOf("tune.mid", midi(true, 48)), OutputSpec{})->info().backend, "adplug");
}

TEST(AdplugDecoder, SilentSubsongsAreLeftOut) {
    const Bytes tunes = d00({
        {{0, {kD00Instrument, d00Note(0x30, 16)}}},
        {{2, {d00Note(0, 16)}}}, // rests only: it takes time but keys nothing on
        {{1, {kD00Instrument, d00Note(0x34, 8)}}},
    });
    EXPECT_EQ(AdplugDecoderFactory().probe(sourceOf("tunes.d00", tunes)), 60);
    const auto decoder = open("tunes.d00", tunes);
    EXPECT_EQ(decoder->info().title, "Three Tunes");
    EXPECT_EQ(decoder->info().author, "Someone");
    EXPECT_EQ(decoder->info().subsongCount, 2);
    EXPECT_EQ(decoder->channels(), (Names{"Canale 1", "Canale 2"}));
    const double firstLength = decoder->info().duration.value();

    // The second entry is the player's third subsong, on the second channel and half as long.
    decoder->selectSubsong(1);
    EXPECT_EQ(decoder->info().currentSubsong, 1);
    const double secondLength = decoder->info().duration.value();
    EXPECT_LT(secondLength, firstLength * 0.7);
    decoder->setChannelMuted(0, true);
    EXPECT_GT(peak(renderFrames(*decoder, kRate / 10)), 0.05);
    decoder->selectSubsong(1);
    decoder->setChannelMuted(1, true);
    EXPECT_LT(peak(renderFrames(*decoder, kRate)), kSilence);
}

TEST(AdplugDecoder, AllSilentSubsongsAreKept) {
    const Bytes tunes = d00({{{0, {d00Note(0, 4)}}}, {{1, {d00Note(0, 8)}}}});
    const auto decoder = open("rests.d00", tunes);
    EXPECT_EQ(decoder->info().subsongCount, 2);
    EXPECT_EQ(decoder->channels(), Names{});
    EXPECT_LT(peak(renderFrames(*decoder, kRate)), kSilence);
}

TEST(AdplugDecoder, RenderedFramesFollowThePlayersRate) {
    const struct {
        std::uint16_t clock;
        int ticks;
        std::int32_t rate;
    } cases[] = {
        {kSixtyHz, 30, 44100}, // 734.99 frames a tick
        {kSixtyHz, 30, 22050}, // half as many
        {kSixtyHz / 2, 60, 44100},
        {1193, 400, 44100}, // 1000.15 Hz: 44.09 frames a tick
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clock << " " << c.ticks << " " << c.rate);
        std::vector<int> delays;
        for (int left = c.ticks; left > 0; left -= 200) {
            delays.push_back(std::min(left, 200));
        }
        const auto decoder = open("timed.raw", rawTune(c.clock, delays), c.rate);
        const double seconds = c.ticks * c.clock / kRawClockHz;
        EXPECT_NEAR(decoder->info().duration.value(), seconds, 0.001);
        // The length is kept in whole milliseconds, and the subsong ends there at the latest.
        const double frames = static_cast<double>(renderFrames(*decoder, c.rate * 10, 1000).size() / 2);
        EXPECT_NEAR(frames, seconds * c.rate, c.rate / 1000.0 + 1);
        EXPECT_EQ(decoder->render(std::vector<float>(2048).data(), 1024), 0u);
    }
}

TEST(AdplugDecoder, TicksOfChangingLengthAddUp) {
    // IMF times each tick by the wait of the write that ends it: 100, 37 and 203 ticks of 560 Hz.
    std::vector<ImfEntry> entries = imfWrites(voice(0));
    entries.insert(entries.end(),
                   {{0xB0, kKeyOnHigh, 100}, {0xB0, kKeyOnHigh, 37}, {0xB0, kKeyOnHigh, 203}, {0xB0, kKeyOffHigh, 0}});
    const auto decoder = open("steps.imf", imf(entries));
    const double seconds = (100 + 37 + 203) / 560.0;
    EXPECT_NEAR(decoder->info().duration.value(), seconds, 0.001);
    EXPECT_NEAR(static_cast<double>(renderFrames(*decoder, kRate * 10, 777).size() / 2), seconds * kRate,
                kRate / 1000.0 + 1);
}

TEST(AdplugDecoder, PlayerWithoutAUsableRateEndsItsSubsong) {
    // Creative Music Files time their events by a ticks-per-second field; here it is 0.
    const auto decoder = open("still.cmf", cmf(0, "Still", 48));
    EXPECT_FALSE(decoder->info().duration.has_value());
    std::vector<float> buffer(2 * 4096);
    EXPECT_EQ(decoder->render(buffer.data(), 4096), 0u);
    // A seek lands where the subsong ended.
    decoder->seek(5.0);
    EXPECT_DOUBLE_EQ(decoder->position(), 0.0);
    EXPECT_EQ(decoder->render(buffer.data(), 4096), 0u);
}

TEST(AdplugDecoder, SubsongThatOutlastsTenMinutesStopsAfterThem) {
    // 50 waits of 255 ticks at 18.2 Hz: twelve minutes.
    const auto decoder = open("long.raw", rawTune(0xFFFF, std::vector<int>(50, 255)));
    const double length = decoder->info().duration.value();
    EXPECT_GE(length, 600.0);
    EXPECT_LT(length, 600.0 + 0xFFFF / kRawClockHz + 0.001);
    decoder->seek(length - 0.5);
    const auto rest = renderFrames(*decoder, kRate * 5);
    EXPECT_NEAR(static_cast<double>(rest.size() / 2), kRate / 2.0, 2);
    EXPECT_GT(peak(rest), 0.05); // the note is still held there
}

TEST(AdplugDecoder, SeekReplaysTheTuneToTheTarget) {
    const auto decoder = open("half.raw", rawTune(kSixtyHz, {30})); // 30 ticks
    const double length = *decoder->info().duration;
    // 14.4 ticks in: the tune goes on from there, inside the fifteenth tick.
    decoder->seek(0.24);
    EXPECT_DOUBLE_EQ(decoder->position(), 0.24);
    const auto rest = renderFrames(*decoder, kRate);
    EXPECT_NEAR(static_cast<double>(rest.size() / 2), (length - 0.24) * kRate, 2);
    EXPECT_GT(peak(rest), 0.05);

    // Past the end the position is where the subsong ends, and nothing more plays.
    decoder->seek(3.0);
    EXPECT_NEAR(decoder->position(), length, 1.0 / kRate);
    EXPECT_EQ(decoder->render(std::vector<float>(2048).data(), 1024), 0u);
    decoder->seek(0.0);
    EXPECT_NEAR(static_cast<double>(renderFrames(*decoder, kRate).size() / 2), kRate / 2.0, kRate / 1000.0 + 1);
}

// A capture that holds one note through a single wait of eight seconds: that wait is one tick.
TEST(AdplugDecoder, SeekIntoOneLongWaitLandsInsideIt) {
    const auto decoder = open("long.dro", droV1(join({voice(2), {{0xB2, kKeyOnHigh}}}), 8000));
    ASSERT_NEAR(*decoder->info().duration, 8.0, 0.01);
    decoder->seek(5.25);
    EXPECT_DOUBLE_EQ(decoder->position(), 5.25);
    const auto rest = renderFrames(*decoder, 10 * kRate);
    EXPECT_NEAR(static_cast<double>(rest.size() / 2), 2.75 * kRate, 2);
    EXPECT_GT(peak(rest), 0.05);
}

TEST(AdplugDecoder, MutesHoldAcrossSeeksAndSubsongChanges) {
    const auto decoder = open("held.raw", rawTune(kSixtyHz, {200, 200}));
    ASSERT_EQ(decoder->channels(), Names{"Canale 4"});
    decoder->setChannelMuted(0, true);
    EXPECT_LT(peak(renderFrames(*decoder, kRate / 5)), kSilence);
    decoder->seek(1.0);
    EXPECT_LT(peak(renderFrames(*decoder, kRate / 5)), kSilence);
    decoder->selectSubsong(0);
    EXPECT_LT(peak(renderFrames(*decoder, kRate / 5)), kSilence);
    // The note is held: restoring the channel sounds it at once.
    decoder->setChannelMuted(0, false);
    EXPECT_GT(peak(renderFrames(*decoder, kRate / 20)), 0.05);
}

TEST(AdplugDecoder, TextsAreTrimmedAndMadeUtf8) {
    const struct {
        std::string_view title;
        const char* expected;
    } cases[] = {
        {"  Caf\xE9 Tune \r\n", "Café Tune"},
        {"\tNo\x01te ", "No\x01te"},
        {" \r\n\t ", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(open("titled.imf", imfTune(c.title))->info().title, c.expected) << c.expected;
    }
}

TEST(AdplugDecoder, CompanionBankIsFoundBesideTheSongIgnoringCase) {
    TempDir dir;
    const auto song = dir.path() / "kq1song.sci";
    writeBytes(song, sierraSong());
    EXPECT_EQ(AdplugDecoderFactory().probe(loadSourceFile(song)), 0);
    EXPECT_THROW(AdplugDecoderFactory().open(loadSourceFile(song), OutputSpec{kRate}), DecoderError);

    writeBytes(dir.path() / "KQ1PATCH.003", sierraBank());
    EXPECT_EQ(AdplugDecoderFactory().probe(loadSourceFile(song)), 60);
    const auto decoder = AdplugDecoderFactory().open(loadSourceFile(song), OutputSpec{kRate});
    EXPECT_EQ(decoder->info().format, "Sierra On-Line EGA MIDI");
    EXPECT_GT(peak(renderFrames(*decoder, kRate / 4)), 0.05);
}

} // namespace
} // namespace qz
