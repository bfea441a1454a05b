#include "core/TrackList.h"

#include "support/PrivateTmp.h"
#include "support/Zip.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qz {
namespace {

using test::ZipMember;
using Kind = ZipMember::Kind;

// Claims files that start with "PLAY"; its probe fails on files that start with "THROW".
struct PlayFactory : DecoderFactory {
    std::string_view name() const override { return "play"; }
    std::string_view description() const override { return "test"; }
    std::int32_t probe(const SourceFile& source) override {
        const std::string head(source.data.begin(), source.data.begin() + std::min<std::size_t>(5, source.data.size()));
        if (head == "THROW") {
            throw std::runtime_error("probe failed");
        }
        return head.starts_with("PLAY") ? 50 : 0;
    }
    std::unique_ptr<Decoder> open(const SourceFile&, const OutputSpec&) override {
        throw DecoderError("not for playing");
    }
};

class TrackListTest : public testing::Test {
protected:
    TrackListTest() { registry.add(std::make_unique<PlayFactory>()); }

    std::filesystem::path file(const std::string& relative, const std::string& bytes = "PLAY") {
        const std::filesystem::path path = work.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        test::writeBytes(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        return path;
    }

    std::filesystem::path zip(const std::string& relative, const std::vector<ZipMember>& members) {
        const std::filesystem::path path = work.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        test::writeZip(path, members);
        return path;
    }

    std::string at(const std::string& relative) const { return (work.path() / relative).string(); }

    // Runs a call that must fail and returns its message.
    template <typename Call> static std::string failure(Call&& call) {
        try {
            call();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "<no failure>";
    }

    static std::vector<std::string> names(const std::vector<Track>& tracks) {
        std::vector<std::string> result;
        for (const Track& track : tracks) {
            result.push_back(track.name);
        }
        return result;
    }

    test::PrivateTmp tmp;
    test::TempDir work;
    DecoderRegistry registry;
    std::optional<TrackCollector> collector{std::in_place, registry};
};

TEST_F(TrackListTest, SplitsAtTheLongestExistingLeadingPartWhenItIsAFile) {
    file("x.zip", "not even checked here");
    file("notes.txt", "text");
    std::filesystem::create_directories(work.path() / "folder");
    struct Case {
        std::string ref;
        std::string archive;
        std::string entry;
    };
    const Case cases[] = {
        {at("x.zip"), at("x.zip"), ""},
        {at("x.zip") + "/sub/y.mod", at("x.zip"), "sub/y.mod"},
        {at("x.zip") + "/", at("x.zip"), ""},
        {at("notes.txt") + "/song.mod", at("notes.txt"), "song.mod"},
        {at("folder"), at("folder"), ""},
        {at("folder") + "/missing.mod", at("folder") + "/missing.mod", ""},
        {at("nowhere/missing.mod"), at("nowhere/missing.mod"), ""},
        {"relative-missing.mod", "relative-missing.mod", ""},
    };
    for (const Case& c : cases) {
        const auto [archive, entry] = splitArchivePath(c.ref);
        EXPECT_EQ(archive, std::filesystem::path(c.archive)) << c.ref;
        EXPECT_EQ(entry, c.entry) << c.ref;
    }
}

TEST_F(TrackListTest, PlainReferencesResolveToThemselves) {
    const auto song = file("song.mod");
    EXPECT_EQ(collector->resolve(song.string()), song);
    EXPECT_EQ(collector->resolve(at("missing.mod")), work.path() / "missing.mod");
    EXPECT_TRUE(tmp.extractionFolders().empty());
}

TEST_F(TrackListTest, ResolvingAMemberExtractsItsFolderOnceAndKeepsIt) {
    const auto archive =
        zip("a.zip", {{"top.mod", "PLAY"}, {"x/y.mod", "PLAY y"}, {"x/y.smp", "samples"}, {"x/sub/z.mod", "PLAY"}});
    const auto path = collector->resolve(archive.string() + "/x/y.mod");
    EXPECT_EQ(test::readBytes(path), (std::vector<std::uint8_t>{'P', 'L', 'A', 'Y', ' ', 'y'}));
    EXPECT_TRUE(std::filesystem::exists(path.parent_path() / "y.smp")) << "companions lie beside it";
    EXPECT_FALSE(std::filesystem::exists(path.parent_path() / "sub"));
    EXPECT_FALSE(std::filesystem::exists(path.parent_path().parent_path() / "top.mod"));
    ASSERT_EQ(tmp.extractionFolders().size(), 1u);

    EXPECT_EQ(collector->resolve(archive.string() + "/x/y.mod"), path);
    EXPECT_EQ(tmp.extractionFolders().size(), 1u) << "served from the cache";

    const auto top = collector->resolve(archive.string() + "/top.mod");
    EXPECT_FALSE(std::filesystem::exists(top.parent_path() / "x")) << "only top-level files";
    EXPECT_EQ(tmp.extractionFolders().size(), 2u);

    collector.reset();
    EXPECT_TRUE(tmp.extractionFolders().empty());
}

TEST_F(TrackListTest, ResolutionFailuresLeaveNoFolder) {
    const auto archive = zip("a.zip", {{"Song.mod", "PLAY"}});
    const auto text = file("notes.txt", "text");
    const auto damaged = zip("damaged.zip", {{"one.mod", "PLAY"}, {"two.mod", "PLAY"}});
    auto bytes = test::readBytes(damaged);
    bytes[test::localHeaderOffset(bytes, 1)] = 'X';
    test::writeBytes(damaged, bytes);
    struct Case {
        std::string ref;
        std::string message;
    };
    const Case cases[] = {
        {archive.string() + "/song.mod", "nessun file song.mod nell'archivio"},
        {archive.string() + "/x/Song.mod", "nessun file x/Song.mod nell'archivio"},
        {text.string() + "/song.mod", text.string() + " non è un archivio"},
        {damaged.string() + "/one.mod", "archivio danneggiato: "},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(failure([&] { collector->resolve(c.ref); }).starts_with(c.message)) << c.ref;
        EXPECT_TRUE(tmp.extractionFolders().empty()) << c.ref;
    }
}

TEST_F(TrackListTest, KeepsAtMostEightResolvedExtractionsDroppingTheOldest) {
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < 9; ++i) {
        const auto archive = zip("a" + std::to_string(i) + ".zip", {{"s.mod", "PLAY"}});
        paths.push_back(collector->resolve(archive.string() + "/s.mod"));
        EXPECT_EQ(tmp.extractionFolders().size(), std::min(i + 1, 8)) << i;
    }
    EXPECT_FALSE(std::filesystem::exists(paths[0]));
    EXPECT_TRUE(std::filesystem::exists(paths[1]));

    const auto again = collector->resolve(at("a0.zip") + "/s.mod");
    EXPECT_NE(again, paths[0]) << "extracted anew";
    EXPECT_TRUE(std::filesystem::exists(again));
    EXPECT_FALSE(std::filesystem::exists(paths[1]));
    EXPECT_TRUE(std::filesystem::exists(paths[8]));
}

TEST_F(TrackListTest, WalksAFolderInPathOrderSkippingHiddenEntriesAndWhatNothingPlays) {
    file("b.mod");
    file("A.mod");
    file("a/c.mod");
    file(".hidden/d.mod");
    file(".e.mod");
    file("readme.txt", "words");
    file("bad.mod", "THROW");
    std::filesystem::create_directory_symlink(work.path() / "a", work.path() / "link");
    const auto tracks = collector->collect(work.path().string());
    EXPECT_EQ(names(tracks), (std::vector<std::string>{at("A.mod"), at("a/c.mod"), at("b.mod")}));
    for (const Track& track : tracks) {
        EXPECT_EQ(track.ref, track.name);
        EXPECT_EQ(track.path.string(), track.name);
        EXPECT_FALSE(track.archive);
    }
    std::filesystem::create_directories(work.path() / "empty");
    EXPECT_TRUE(collector->collect(at("empty")).empty());
}

TEST_F(TrackListTest, ArchivesInAWalkedFolderListTheirPlayableMembersInArchiveOrder) {
    zip("x.zip", {{"z.mod", "PLAY"}, {"notes.txt", "words"}, {"sub/a.mod", "PLAY"}, {"odd.mod", "THROW"}});
    zip("nothing.zip", {{"notes.txt", "words"}});
    const auto damaged = zip("damaged.zip", {{"one.mod", "PLAY"}, {"two.mod", "PLAY"}});
    auto bytes = test::readBytes(damaged);
    bytes[test::localHeaderOffset(bytes, 1)] = 'X';
    test::writeBytes(damaged, bytes);
    file("y.mod");

    const auto tracks = collector->collect(work.path().string());
    const std::string x = at("x.zip");
    EXPECT_EQ(names(tracks),
              (std::vector<std::string>{x + " > z.mod", x + " > sub/a.mod", x + " > odd.mod", at("y.mod")}));
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_EQ(tracks[1].ref, x + "/sub/a.mod");
    EXPECT_TRUE(tracks[1].archive);
    EXPECT_EQ(test::readBytes(tracks[1].path).size(), 4u);
    EXPECT_EQ(tmp.extractionFolders().size(), 2u) << "x.zip and nothing.zip stay extracted";

    EXPECT_EQ(collector->resolve(x + "/notes.txt").parent_path(), tracks[0].path.parent_path())
        << "any member resolves from the collected extraction";
    EXPECT_EQ(tmp.extractionFolders().size(), 2u);

    EXPECT_TRUE(failure([&] { collector->collect(damaged.string()); }).starts_with("archivio danneggiato: "));
    EXPECT_EQ(tmp.extractionFolders().size(), 2u);
    collector.reset();
    EXPECT_TRUE(tmp.extractionFolders().empty());
}

TEST_F(TrackListTest, CollectsAnArchiveOrThePartOfItUnderAPrefix) {
    const std::string x = zip("x.zip", {{"sub/a.mod", "PLAY"},
                                        {"subway/x.mod", "PLAY"},
                                        {"sub/deeper/b.mod", "PLAY"},
                                        {"other/notes.txt", "words"}})
                              .string();
    struct Case {
        std::string text;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {x, {x + " > sub/a.mod", x + " > subway/x.mod", x + " > sub/deeper/b.mod"}},
        {x + "/sub", {x + " > sub/a.mod", x + " > sub/deeper/b.mod"}},
        {x + "/sub/deeper/b.mod", {x + " > sub/deeper/b.mod"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names(collector->collect(c.text)), c.names) << c.text;
    }
    const auto folders = tmp.extractionFolders().size();
    EXPECT_EQ(folders, 3u);
    EXPECT_EQ(failure([&] { collector->collect(x + "/other"); }), "nessun file other nell'archivio");
    const std::string empty = zip("empty.zip", {{"notes.txt", "words"}}).string();
    EXPECT_EQ(failure([&] { collector->collect(empty); }), "archivio vuoto");
    EXPECT_EQ(tmp.extractionFolders().size(), folders) << "failed collections keep nothing";
}

// With small bounds: each extraction writes at most 1000 bytes, and what the collector keeps stays
// within 2500, the oldest extractions going first; a member that a bound left out says so.
TEST_F(TrackListTest, ExtractionsStayWithinTheirBounds) {
    collector.emplace(registry, ExtractionBounds{.archive = 1000, .kept = 2500});
    const std::string fill(396, '.');
    const std::string big =
        zip("big.zip", {{"a.mod", "PLAY" + fill}, {"b.mod", "PLAY" + fill}, {"c.mod", "PLAY" + fill}}).string();
    EXPECT_EQ(names(collector->collect(big)), (std::vector<std::string>{big + " > a.mod", big + " > b.mod"}));
    EXPECT_EQ(collector->keptBytes(), 800u);
    EXPECT_EQ(failure([&] { collector->collect(big + "/c.mod"); }), tooLargeToExtract());
    EXPECT_EQ(failure([&] { collector->resolve(big + "/c.mod"); }), tooLargeToExtract());
    const std::string huge = zip("huge.zip", {{"h.mod", "PLAY" + std::string(1000, '.')}}).string();
    EXPECT_EQ(failure([&] { collector->collect(huge); }), tooLargeToExtract());

    std::vector<std::filesystem::path> kept;
    for (int i = 0; i < 5; ++i) {
        const auto archive = zip("k" + std::to_string(i) + ".zip", {{"s.mod", "PLAY" + fill}});
        kept.push_back(collector->collect(archive.string()).at(0).path);
        EXPECT_LE(collector->keptBytes(), 2500u) << i;
    }
    EXPECT_FALSE(std::filesystem::exists(kept[0])) << "the oldest went first";
    EXPECT_TRUE(std::filesystem::exists(kept[1]));
    EXPECT_TRUE(std::filesystem::exists(kept[4]));
    const auto again = collector->resolve(at("k0.zip") + "/s.mod");
    EXPECT_TRUE(std::filesystem::exists(again)) << "a dropped extraction is made again when played";
    EXPECT_LE(collector->keptBytes(), 2500u);
}

TEST_F(TrackListTest, ASinglePathIsListedUnread) {
    for (const std::string& text : {at("missing.mod"), file("readme.txt", "words").string()}) {
        const auto tracks = collector->collect(text);
        ASSERT_EQ(tracks.size(), 1u);
        EXPECT_EQ(tracks[0].name, text);
        EXPECT_EQ(tracks[0].ref, text);
        EXPECT_EQ(tracks[0].path, std::filesystem::path(text));
        EXPECT_FALSE(tracks[0].archive);
    }
}

TEST_F(TrackListTest, SampleHalvesOfTfmxPairsAreNotOffered) {
    file("tfmx/mdat.song");
    const auto sample = file("tfmx/smpl.song");
    file("tfmx/alone.sam");
    EXPECT_TRUE(collector->collect(sample.string()).empty());
    EXPECT_EQ(names(collector->collect(at("tfmx"))),
              (std::vector<std::string>{at("tfmx/alone.sam"), at("tfmx/mdat.song")}));
}

} // namespace
} // namespace qz
