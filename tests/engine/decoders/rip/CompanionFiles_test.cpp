#include "decoders/rip/CompanionFiles.h"

#include "core/SourceFile.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

using Bytes = std::vector<std::uint8_t>;

class CompanionFilesTest : public testing::Test {
protected:
    CompanionFilesTest() {
        std::filesystem::create_directories(dir.path() / "songs" / "sub");
        test::writeBytes(folder() / "BODY.STR", {1, 2, 3});
        test::writeBytes(folder() / "sub" / "inner.str", {4});
        test::writeBytes(dir.path() / "outside.str", {5});
    }

    std::filesystem::path folder() const { return dir.path() / "songs"; }
    std::string inFolder(const std::string& name) const { return (folder() / name).string(); }

    test::TempDir dir;
    SharedBytes song = std::make_shared<const Bytes>(Bytes{9, 9});
    CompanionFiles files{folder() / "song.sth", song};
};

TEST_F(CompanionFilesTest, ServesTheSongAndFilesBesideIt) {
    EXPECT_EQ(files.open(inFolder("song.sth")), song);
    for (const std::string& name : {std::string("BODY.STR"), std::string("body.str"), inFolder("Body.Str")}) {
        const SharedBytes body = files.open(name);
        ASSERT_NE(body, nullptr) << name;
        EXPECT_EQ(*body, Bytes({1, 2, 3})) << name;
    }
}

TEST_F(CompanionFilesTest, NamesThatLeadOutOfTheFolderAreRefused) {
    for (const std::string& name :
         {std::string("../outside.str"), std::string("sub/inner.str"), inFolder("sub/inner.str"),
          (dir.path() / "outside.str").string(), std::string("/etc/hostname"), std::string("file:outside.str"),
          std::string(".."), std::string("")}) {
        EXPECT_EQ(files.open(name), nullptr) << name;
    }
}

TEST_F(CompanionFilesTest, EachNameIsLookedForOnce) {
    EXPECT_EQ(files.open("later.str"), nullptr);
    test::writeBytes(folder() / "later.str", {7});
    EXPECT_EQ(files.open("later.str"), nullptr);

    const SharedBytes body = files.open("body.str");
    std::filesystem::remove(folder() / "BODY.STR");
    EXPECT_EQ(files.open("body.str"), body);
}

TEST_F(CompanionFilesTest, FilesLargerThanTheEngineUnpacksAreNotRead) {
    const std::filesystem::path large = folder() / "large.bin";
    test::writeBytes(large, {});
    std::filesystem::resize_file(large, kMaxUnpackedSize + 1); // sparse: nothing is written
    EXPECT_EQ(files.open("large.bin"), nullptr);
}

} // namespace
} // namespace qz
