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

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

void append(std::vector<std::uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

void appendLittle(std::vector<std::uint8_t>& out, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

TEST(TfmxFiles, SongHalfSignature) {
    const struct {
        std::string bytes;
        bool song;
    } cases[] = {
        {"TFMX-SONG ", true},   {"tfmx-SONG ", true},  {"TFMXsOnG..", true},   {"TFMX_SONG xyz", true},
        {"TFMX payload", true}, {"TFMX-song ", false}, {"TFMX_SONGx ", false}, {"TFMX-SONG", false},
        {"TFMY-SONG ", false},  {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isTfmxSong(bytesOf(c.bytes)), c.song) << c.bytes;
    }
}

std::vector<std::uint8_t> tfmxMod(std::string_view song, std::string_view samples,
                                  const std::vector<std::pair<int, std::string>>& tags) {
    std::vector<std::uint8_t> file;
    append(file, "TFMX-MOD");
    appendLittle(file, static_cast<std::uint32_t>(20 + song.size()), 4);
    appendLittle(file, static_cast<std::uint32_t>(20 + song.size() + samples.size()), 4);
    appendLittle(file, 0, 4);
    append(file, song);
    append(file, samples);
    for (const auto& [type, text] : tags) {
        file.push_back(static_cast<std::uint8_t>(type));
        appendLittle(file, static_cast<std::uint32_t>(text.size()), 2);
        append(file, text);
    }
    return file;
}

TEST(TfmxFiles, TfmxModContainers) {
    const std::string song = "TFMX-SONG song data";
    const struct {
        const char* label;
        std::vector<std::pair<int, std::string>> tags;
        std::string title;
        std::string author;
        std::int32_t subsong;
    } cases[] = {
        {"no tags", {}, "", "", -1},
        {"both title parts", {{2, "A"}, {6, "B"}, {1, "Caf\xE9"}}, "A - B", "Caf\xC3\xA9", -1},
        {"second part only", {{6, "B"}}, "B", "", -1},
        {"first part only", {{2, "A"}}, "A", "", -1},
        {"start subsong", {{5, std::string(1, '\x07')}}, "", "", 7},
        {"long subsong tag ignored", {{5, "\x07\x01"}}, "", "", -1},
        {"later tags replace", {{1, "X"}, {9, "skipped"}, {1, "Y"}}, "", "Y", -1},
        {"end tag", {{1, "X"}, {0, ""}, {1, "Y"}}, "", "X", -1},
    };
    for (const auto& c : cases) {
        const auto pair = unpackTfmxContainer(tfmxMod(song, "SAMPLES", c.tags));
        ASSERT_TRUE(pair) << c.label;
        EXPECT_EQ(pair->song, bytesOf(song)) << c.label;
        EXPECT_EQ(pair->samples, bytesOf("SAMPLES")) << c.label;
        EXPECT_EQ(pair->title, c.title) << c.label;
        EXPECT_EQ(pair->author, c.author) << c.label;
        EXPECT_EQ(pair->subsong, c.subsong) << c.label;
    }

    auto truncatedTag = tfmxMod(song, "S", {{1, "Author"}});
    truncatedTag.pop_back();
    ASSERT_TRUE(unpackTfmxContainer(truncatedTag));
    EXPECT_EQ(unpackTfmxContainer(truncatedTag)->author, "");
    EXPECT_FALSE(unpackTfmxContainer(tfmxMod("not a song half", "S", {})));

    auto pastTheEnd = tfmxMod(song, "S", {});
    pastTheEnd[12] = 0xFF;
    EXPECT_FALSE(unpackTfmxContainer(pastTheEnd));
    auto beforeHeader = tfmxMod(song, "S", {});
    beforeHeader[8] = 19;
    EXPECT_FALSE(unpackTfmxContainer(beforeHeader));
    auto samplesAfterTags = tfmxMod(song, "S", {});
    samplesAfterTags[8] = static_cast<std::uint8_t>(samplesAfterTags[12] + 1);
    EXPECT_FALSE(unpackTfmxContainer(samplesAfterTags));
}

TEST(TfmxFiles, TfmxPakContainers) {
    const struct {
        std::string file;
        std::optional<std::pair<std::string, std::string>> halves;
    } cases[] = {
        {"TFMXPAK 10 3 >>>TFMX-SONG SMPtail", std::pair<std::string, std::string>{"TFMX-SONG ", "SMP"}},
        {"TFMXPAK \n 10\t0>>>TFMX-SONG ", std::pair<std::string, std::string>{"TFMX-SONG ", ""}},
        {"TFMXPAK 10 4 >>>TFMX-SONG SMP", std::nullopt},                             // samples past the end
        {"TFMXPAK 11 0 >>>TFMX-SONG ", std::nullopt},                                // song past the end
        {"TFMXPAK 10 >>>TFMX-SONG SMP", std::nullopt},                               // one number only
        {"TFMXPAK 10 3 ---TFMX-SONG SMP", std::nullopt},                             // no marker
        {"TFMXPAK 10 3 >>>NOT-A-SONGSMP", std::nullopt},                             // no song half
        {"TFMXPAK 10 3 " + std::string(49, ' ') + ">>>TFMX-SONG SMP", std::nullopt}, // marker at 62
        {"TFMXPAK 10 3 " + std::string(48, ' ') + ">>>TFMX-SONG SMP",
         std::pair<std::string, std::string>{"TFMX-SONG ", "SMP"}}, // marker at 61
        {"TFMXPAK 1", std::nullopt},
        {"MDAT", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto pair = unpackTfmxContainer(bytesOf(c.file));
        ASSERT_EQ(pair.has_value(), c.halves.has_value()) << c.file;
        if (pair) {
            EXPECT_EQ(pair->song, bytesOf(c.halves->first)) << c.file;
            EXPECT_EQ(pair->samples, bytesOf(c.halves->second)) << c.file;
            EXPECT_EQ(pair->subsong, -1);
            EXPECT_EQ(pair->title, "");
        }
    }
}

TEST(TfmxFiles, PairedFileNames) {
    const struct {
        const char* name;
        std::vector<std::string> names;
    } cases[] = {
        {"SMPL.tune", {"SMPL.tune", "tune.SMPL", "tune.sam"}},
        {"mdat.tune", {"mdat.tune", "tune.mdat"}},
        {"tune.smpl", {"tune.smpl", "smpl.tune", "tune.sam"}},
        {"a.b.c", {"a.b.c", "b.c.a", "c.a.b"}},
        {"plain", {"plain"}},
        {".sam", {".sam", "sam."}},
        {"x.", {"x.", ".x"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pairedFileNames(c.name), c.names) << c.name;
    }
}

} // namespace
} // namespace qz
