#include "decoders/chip/OpenMptDecoder.h"

#include "ChipTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qz {
namespace {

using test::describe;
using test::fixture;
using test::peak;
using test::renderFrames;
using test::sourceOf;

const std::string kPingus = "pingus-data/usr/share/games/pingus/data/music/";

struct ModuleCase {
    std::string path;
    std::string format;
    std::string tracker;
    std::string platform;
    std::string title;
};

const ModuleCase kModules[] = {
    {"tecnoballz-data/usr/share/games/tecnoballz/musics/high-score.mod", "ProTracker MOD (M.K.)",
     "Generic ProTracker or compatible", "amiga", "high-score"},
    {"vor/usr/share/vor/mph.xm", "FastTracker 2 v1.04", "MilkyTracker", "pc", "VoR Theme"},
    {"pathogen/usr/share/pathogen/music.s3m", "Scream Tracker 3", "Impulse Tracker 2.14p3", "pc", ""},
    {kPingus + "success_1.it", "Impulse Tracker 2.00", "ModPlug Tracker 1.09 - 1.16", "pc", "success 1"},
};

TEST(OpenMptDecoder, RealModulesProbeOpenAndDescribeThemselves) {
    OpenMptDecoderFactory factory;
    for (const ModuleCase& c : kModules) {
        SCOPED_TRACE(c.path);
        const SourceFile source = sourceOf(fixture(c.path));
        EXPECT_EQ(factory.probe(source), 60);
        const auto decoder = factory.open(source, OutputSpec{8000});
        const TrackInfo& info = decoder->info();
        ASSERT_TRUE(info.duration.has_value());
        EXPECT_EQ(describe(info), describe({.backend = "openmpt",
                                            .format = c.format,
                                            .player = c.tracker,
                                            .platform = c.platform,
                                            .title = c.title,
                                            .author = "",
                                            .duration = info.duration}));

        // The reported duration is what actually comes out before the module ends.
        const auto frames = renderFrames(*decoder, 8000 * 600).size() / 2;
        // libopenmpt adds a short tail after the last row.
        EXPECT_NEAR(static_cast<double>(frames) / 8000.0, *info.duration + 0.1, 0.05);
        EXPECT_EQ(decoder->render(std::vector<float>(2048).data(), 1024), 0u);
        EXPECT_TRUE(decoder->canSeek());
    }
}

TEST(OpenMptDecoder, ProbeRefusesWhatIsNoModule) {
    OpenMptDecoderFactory factory;
    const std::vector<std::uint8_t> text(4096, 'x');
    EXPECT_EQ(factory.probe(sourceOf("a.mod", text)), 0);
    EXPECT_EQ(factory.probe(sourceOf("a.mod", {})), 0);
    // A real header cut short asks for more data than the file has: not claimed.
    auto cut = test::readBytes(fixture("vor/usr/share/vor/mph.xm"));
    cut.resize(20);
    EXPECT_EQ(factory.probe(sourceOf("cut.xm", cut)), 0);
}

TEST(OpenMptDecoder, RefusalCarriesTheLibraryMessage) {
    OpenMptDecoderFactory factory;
    for (const auto& bytes : {std::vector<std::uint8_t>(64, 0), std::vector<std::uint8_t>{}}) {
        try {
            factory.open(sourceOf("a.mod", bytes), OutputSpec{});
            ADD_FAILURE() << "opened " << bytes.size() << " bytes of nothing";
        } catch (const DecoderError& error) {
            EXPECT_STRNE(error.what(), "");
        }
    }
}

TEST(OpenMptDecoder, MutingSilencesExactlyThatChannel) {
    OpenMptDecoderFactory factory;
    const SourceFile source = sourceOf(fixture(kPingus + "success_1.it"));
    const std::uint64_t frames = 8000 * 4;
    const std::int32_t target = 1;

    auto all = factory.open(source, OutputSpec{8000});
    const auto channelCount = static_cast<std::int32_t>(all->channels().size());
    ASSERT_EQ(channelCount, 4);
    const auto full = renderFrames(*all, frames);

    auto without = factory.open(source, OutputSpec{8000});
    without->setChannelMuted(target, true);
    const auto rest = renderFrames(*without, frames);

    auto alone = factory.open(source, OutputSpec{8000});
    for (std::int32_t i = 0; i < channelCount; ++i) {
        alone->setChannelMuted(i, i != target);
    }
    const auto solo = renderFrames(*alone, frames);

    ASSERT_EQ(full.size(), frames * 2);
    ASSERT_EQ(rest.size(), full.size());
    ASSERT_EQ(solo.size(), full.size());
    EXPECT_GT(peak(solo), 0.05);
    // The mix is linear: what the muted render lacks is exactly the channel heard alone.
    double worst = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        worst = std::max(worst, static_cast<double>(std::fabs(full[i] - rest[i] - solo[i])));
    }
    EXPECT_LT(worst, 1e-4);

    auto none = factory.open(source, OutputSpec{8000});
    for (std::int32_t i = 0; i < channelCount; ++i) {
        none->setChannelMuted(i, true);
    }
    EXPECT_EQ(peak(renderFrames(*none, frames)), 0.0);
}

TEST(OpenMptDecoder, SubsongsOfAPatchedOrderListSwitch) {
    // An end-of-song marker in the middle of the order list splits the song in two.
    auto bytes = test::readBytes(fixture(kPingus + "gd-matth.it"));
    ASSERT_GT(bytes.size(), 0xC0u + 6);
    bytes[0xC0 + 6] = 0xFF;
    OpenMptDecoderFactory factory;
    const SourceFile source = sourceOf("split.it", bytes);
    ASSERT_EQ(factory.probe(source), 60);
    auto decoder = factory.open(source, OutputSpec{8000});
    ASSERT_EQ(decoder->info().subsongCount, 2);
    const double first = *decoder->info().duration;

    decoder->selectSubsong(1);
    EXPECT_EQ(decoder->info().currentSubsong, 1);
    const double second = *decoder->info().duration;
    EXPECT_NE(first, second);
    EXPECT_DOUBLE_EQ(decoder->position(), 0.0);
    const auto frames = renderFrames(*decoder, 8000 * 600).size() / 2;
    EXPECT_NEAR(static_cast<double>(frames) / 8000.0, second + 0.1, 0.05);

    decoder->selectSubsong(0);
    EXPECT_EQ(decoder->info().currentSubsong, 0);
    EXPECT_DOUBLE_EQ(*decoder->info().duration, first);
}

// A seek past a subsong's end stays in that subsong, at its end.
TEST(OpenMptDecoder, SeekPastTheEndOfASubsongStopsThere) {
    auto bytes = test::readBytes(fixture(kPingus + "gd-matth.it"));
    ASSERT_GT(bytes.size(), 0xC0u + 6);
    bytes[0xC0 + 6] = 0xFF;
    auto decoder = OpenMptDecoderFactory().open(sourceOf("split.it", bytes), OutputSpec{8000});
    ASSERT_EQ(decoder->info().subsongCount, 2);
    for (std::int32_t subsong : {0, 1}) {
        SCOPED_TRACE(subsong);
        decoder->selectSubsong(subsong);
        decoder->seek(10000.0);
        EXPECT_NEAR(decoder->position(), *decoder->info().duration, 0.05);
        EXPECT_LT(renderFrames(*decoder, 8000).size() / 2, 8000u / 5);
    }
}

TEST(OpenMptDecoder, SeekMovesThePositionAndPastTheEndEnds) {
    OpenMptDecoderFactory factory;
    auto decoder = factory.open(sourceOf(fixture(kPingus + "success_1.it")), OutputSpec{8000});
    decoder->seek(3.0);
    EXPECT_NEAR(decoder->position(), 3.0, 0.05);
    renderFrames(*decoder, 8000);
    EXPECT_NEAR(decoder->position(), 4.0, 0.05);
    // The library clamps a seek past the end: only the tail is left.
    decoder->seek(1000.0);
    EXPECT_LT(renderFrames(*decoder, 8000 * 10).size() / 2, 8000u / 5);
}

// Opening only to describe skips the sample data; every module of the fixtures must still report
// what a full load reports, subsong by subsong.
TEST(OpenMptDecoder, DescribingOnlyReportsWhatAFullLoadReports) {
    std::vector<SourceFile> modules;
    // One module of each folder names it; a missing folder fails instead of shrinking the table.
    for (const std::string& one :
         std::vector<std::string>{kModules[0].path, kModules[1].path, kModules[2].path, kModules[3].path,
                                  "gemdropx/usr/share/games/gemdropx/sounds/citron.mod"}) {
        const std::filesystem::path folder = fixture(one).parent_path();
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string extension = entry.path().extension().string();
            if (extension == ".mod" || extension == ".xm" || extension == ".it" || extension == ".s3m") {
                modules.push_back(sourceOf(entry.path()));
            }
        }
    }
    auto split = test::readBytes(fixture(kPingus + "gd-matth.it"));
    split[0xC0 + 6] = 0xFF;
    modules.push_back(sourceOf("split.it", split));
    ASSERT_GE(modules.size(), 40u);

    OpenMptDecoderFactory factory;
    for (const SourceFile& source : modules) {
        SCOPED_TRACE(source.path);
        const auto full = factory.open(source, OutputSpec{8000});
        const auto described = factory.open(source, OutputSpec{.sampleRate = 8000, .describeOnly = true});
        EXPECT_EQ(describe(described->info()), describe(full->info()));
        for (std::int32_t subsong = 0; subsong < full->info().subsongCount; ++subsong) {
            full->selectSubsong(subsong);
            described->selectSubsong(subsong);
            EXPECT_EQ(described->info().duration, full->info().duration) << subsong;
        }
    }
}

} // namespace
} // namespace qz
