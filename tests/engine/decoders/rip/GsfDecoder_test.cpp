#include "decoders/rip/GsfDecoder.h"

#include "core/BuiltinDecoders.h"
#include "core/DecoderRegistry.h"

#include "engine/decoders/chip/ChipTestSupport.h"
#include "support/Tone.h"
#include "support/XsfFiles.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

using test::describe;
using test::gbaTones;
using test::gsfSection;
using test::makeXsf;
using test::program;
using test::renderFrames;
using test::TempDir;
using test::toneLevel;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kRate = 48000;
constexpr double kLow = 440;     // square wave 1
constexpr double kHigh = 1000.5; // square wave 2

std::unique_ptr<Decoder> open(const Bytes& file, const std::string& name = "tones.gsf") {
    return GsfDecoderFactory().open(SourceFile{name, file, {}}, OutputSpec{kRate});
}

std::string failure(const Bytes& file) {
    return test::openFailure([&] { return open(file); });
}

TEST(GsfDecoder, ProbeClaimsGsfButNotLibrariesOrOtherSystems) {
    GsfDecoderFactory factory;
    EXPECT_EQ(factory.probe(SourceFile{"a.minigsf", gbaTones(), {}}), 80);
    EXPECT_EQ(factory.probe(SourceFile{"a.gsflib", gbaTones(), {}}), 0);
    EXPECT_EQ(factory.probe(SourceFile{"a.psf", makeXsf(0x01, {1}), {}}), 0);
    EXPECT_EQ(factory.name(), "gsf");
    EXPECT_EQ(factory.description(), "mGBA: Game Boy Advance (GSF)");
}

// Both console rip backends, between the SID and FFmpeg backends; each wins its own files.
TEST(GsfDecoder, TakesItsPlaceInTheRegistry) {
    DecoderRegistry registry;
    registerBuiltinDecoders(registry);
    std::vector<std::string_view> neighbours;
    for (const auto& factory : registry.factories()) {
        if (factory->name() == "sid" || factory->name() == "psf" || factory->name() == "gsf" ||
            factory->name() == "ffmpeg") {
            neighbours.push_back(factory->name());
        }
    }
    EXPECT_EQ(neighbours, (std::vector<std::string_view>{"sid", "psf", "gsf", "ffmpeg"}));
    for (const auto& [file, backend] : {std::pair{SourceFile{"tones.minigsf", gbaTones(), {}}, "gsf"},
                                        std::pair{SourceFile{"tone.psf", test::psxTone(), {}}, "psf"}}) {
        const auto candidates = registry.probe(file);
        ASSERT_FALSE(candidates.empty());
        EXPECT_EQ(candidates.front().factory->name(), backend);
    }
}

TEST(GsfDecoder, DescribesItselfFromTheTags) {
    const auto decoder = open(gbaTones("title=Two Tones\nartist=Quaverlark\nlength=1:30\nfade=2\n"));
    EXPECT_EQ(describe(decoder->info()), describe({.backend = "gsf",
                                                   .format = "GSF",
                                                   .player = "mGBA",
                                                   .platform = "gba",
                                                   .title = "Two Tones",
                                                   .author = "Quaverlark",
                                                   .duration = 92.0}));
    EXPECT_EQ(decoder->channels(),
              (std::vector<std::string>{"Onda quadra 1", "Onda quadra 2", "Onda", "Rumore", "PCM A", "PCM B"}));
}

TEST(GsfDecoder, EachToneIsItsOwnChannel) {
    const struct {
        std::vector<int> muted;
        bool low;
        bool high;
    } cases[] = {
        {{}, true, true}, {{0}, false, true}, {{1}, true, false}, {{0, 1}, false, false}, {{2, 3, 4, 5}, true, true},
    };
    for (const auto& c : cases) {
        const auto decoder = open(gbaTones());
        for (const int channel : c.muted) {
            decoder->setChannelMuted(channel, true);
        }
        const std::vector<float> samples = renderFrames(*decoder, kRate / 2);
        ASSERT_EQ(samples.size(), static_cast<std::size_t>(kRate));
        EXPECT_EQ(toneLevel(samples, kLow, kRate) > 0.05, c.low) << toneLevel(samples, kLow, kRate);
        EXPECT_EQ(toneLevel(samples, kHigh, kRate) > 0.05, c.high) << toneLevel(samples, kHigh, kRate);
        EXPECT_LT(toneLevel(samples, 700, kRate), 0.01);
    }
}

// The multiboot program reads its settings from work RAM: it plays only when loaded there.
TEST(GsfDecoder, MultibootImageRunsFromWorkRam) {
    const Bytes image = program("gba-tones-multiboot.bin");
    const auto multiboot = open(makeXsf(0x22, gsfSection(0x02000000, 0x02000000, image)));
    const std::vector<float> played = renderFrames(*multiboot, kRate / 2);
    EXPECT_GT(toneLevel(played, kLow, kRate), 0.05);
    EXPECT_GT(toneLevel(played, kHigh, kRate), 0.05);

    const auto cartridge = open(makeXsf(0x22, gsfSection(0x08000000, 0x08000000, image)));
    EXPECT_LT(test::toneLevel(renderFrames(*cartridge, kRate / 2), kLow, kRate), 0.01);
}

TEST(GsfDecoder, MiniGsfPatchesItsLibrary) {
    TempDir dir;
    test::writeBytes(dir.path() / "tones.gsflib", gbaTones("title=Library\n"));
    // 131072 / (2048 - 1792) = 512 Hz for square wave 1.
    const Bytes rate{0x00, 0x87};
    const Bytes mini = makeXsf(0x22, gsfSection(0x08000000, 0x08000182, rate), "_lib=tones.gsflib\ntitle=Mini\n");
    const auto decoder = GsfDecoderFactory().open(SourceFile{dir.path() / "song.minigsf", mini, {}}, OutputSpec{kRate});
    EXPECT_EQ(decoder->info().format, "MiniGSF");
    EXPECT_EQ(decoder->info().title, "Mini");
    const std::vector<float> samples = renderFrames(*decoder, kRate / 2);
    EXPECT_GT(toneLevel(samples, 512, kRate), 0.05);
    EXPECT_LT(toneLevel(samples, kLow, kRate), 0.01);
    EXPECT_GT(toneLevel(samples, kHigh, kRate), 0.05);
}

TEST(GsfDecoder, PlaysToItsLengthAndSeeksByRunningForward) {
    const Bytes file = gbaTones("length=2\nfade=0.5\n");
    test::expectSeeksMatchTheStraightRender([&] { return open(file); }, kRate, 2.5, {0.25, 1.5, 0.5});
}

TEST(GsfDecoder, SectionsNeverReachBeyondTheMachine) {
    const Bytes tones = program("gba-tones-rom.bin");
    Bytes overlong = gsfSection(0x08000000, 0x08000000, tones);
    overlong[8] += 1; // claims one byte more than it holds
    const struct {
        Bytes file;
        const char* message;
    } cases[] = {
        {makeXsf(0x22, Bytes(11, 0)), "programma non valido per questo sistema"},
        {makeXsf(0x22, overlong), "programma non valido per questo sistema"},
        // The last byte would land past the cartridge's 32 MiB.
        {makeXsf(0x22, gsfSection(0x08000000, 0x09FFFFFF, {1, 2})), "programma non valido per questo sistema"},
        // A multiboot program past the 256 KiB of work RAM.
        {makeXsf(0x22, gsfSection(0x02000000, 0x0203FFFF, {1, 2})), "programma non valido per questo sistema"},
        {makeXsf(0x22, gsfSection(0x08000000, 0x08000000, {})), "GSF senza programma"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure(c.file), c.message);
    }
    // The last byte of the cartridge is still within it.
    EXPECT_EQ(failure(makeXsf(0x22, gsfSection(0x08000000, 0x09FFFFFF, {1}))), "opened");
}

} // namespace
} // namespace qz
