#include "decoders/midi/TfmxFiles.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

namespace fs = std::filesystem;

TEST(TfmxFiles, IsSampleHalf) {
    struct Case {
        const char* label;
        std::vector<std::string> files; // in the folder besides the one asked about
        std::string asked;
        bool expected;
    };
    const Case cases[] = {
        {"x.SAM beside x.tfx", {"x.tfx"}, "x.SAM", true},
        {"x.sam beside x.TFX", {"x.TFX"}, "x.sam", true},
        {"x.sam beside x.Tfx only", {"x.Tfx"}, "x.sam", false},
        {"x.sam alone", {}, "x.sam", false},
        {"x.sam beside y.tfx", {"y.tfx"}, "x.sam", false},
        {"Smpl.x beside MDAT.x", {"MDAT.x"}, "Smpl.x", true},
        {"SMPL.song beside mdat.song", {"mdat.song"}, "SMPL.song", true},
        {"smpl.x beside only Mdat.x", {"Mdat.x"}, "smpl.x", false},
        {"smpl.x beside mdat.X", {"mdat.X"}, "smpl.x", false},
        {"smpl.x alone", {}, "smpl.x", false},
        {"smpl. beside mdat.", {"mdat."}, "smpl.", true},
        {"the song half itself", {"smpl.x"}, "mdat.x", false},
        {"other names", {"x.tfx", "mdat.x"}, "x.mod", false},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        for (const std::string& file : c.files) {
            test::writeBytes(dir.path() / file, {0});
        }
        EXPECT_EQ(isSampleHalf(dir.path() / c.asked), c.expected) << c.label;
    }
}

TEST(TfmxFiles, SongHalfMustBeARegularFileLinksFollowed) {
    test::TempDir dir;
    fs::create_directory(dir.path() / "mdat.folder");
    EXPECT_FALSE(isSampleHalf(dir.path() / "smpl.folder"));
    test::writeBytes(dir.path() / "real", {0});
    fs::create_symlink(dir.path() / "real", dir.path() / "mdat.linked");
    EXPECT_TRUE(isSampleHalf(dir.path() / "smpl.linked"));
    fs::create_symlink(dir.path() / "gone", dir.path() / "song.tfx");
    EXPECT_FALSE(isSampleHalf(dir.path() / "song.sam"));
    EXPECT_FALSE(isSampleHalf(dir.path() / "missing-folder" / "smpl.x"));
}

} // namespace
} // namespace qz
