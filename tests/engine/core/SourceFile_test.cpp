#include "core/SourceFile.h"

#include "support/Deflate.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

namespace qz {
namespace {

namespace fs = std::filesystem;

const char* const kModule = "tecnoballz-data/usr/share/games/tecnoballz/musics/high-score.mod";

// Packs `input` with a shell pipeline of the standard packers into `output`.
void pack(const fs::path& input, const std::string& pipeline, const fs::path& output) {
    const std::string command = "cat '" + input.string() + "' | " + pipeline + " > '" + output.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

using test::gzipZeros;

std::string loadError(const fs::path& path) {
    try {
        loadSourceFile(path);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "<loaded>";
}

TEST(SourceFile, PlainFileIsReadAsItIs) {
    const fs::path module = test::fixture(kModule);
    const SourceFile source = loadSourceFile(module);
    EXPECT_EQ(source.path, module);
    EXPECT_EQ(source.data, test::readBytes(module));
    EXPECT_TRUE(source.packers.empty());
}

TEST(SourceFile, NestedPackersAreRemovedOutermostFirst) {
    test::TempDir dir;
    const fs::path module = test::fixture(kModule);
    const fs::path packed = dir.path() / "song.mod.bz2.gz";
    pack(module, "bzip2 -c | gzip -c", packed);
    const SourceFile source = loadSourceFile(packed);
    EXPECT_EQ(source.data, test::readBytes(module));
    ASSERT_EQ(source.packers.size(), 2u);
    EXPECT_NE(source.packers[0].find("gzip"), std::string::npos) << source.packers[0];
    EXPECT_NE(source.packers[1].find("bzip2"), std::string::npos) << source.packers[1];
}

TEST(SourceFile, AtMostFourLayersAreRemoved) {
    test::TempDir dir;
    const fs::path module = test::fixture(kModule);
    pack(module, "gzip -c", dir.path() / "once.gz");
    pack(module, "gzip -c | gzip -c | gzip -c | gzip -c | gzip -c", dir.path() / "five.gz");
    const SourceFile source = loadSourceFile(dir.path() / "five.gz");
    EXPECT_EQ(source.packers.size(), 4u);
    EXPECT_EQ(source.data, test::readBytes(dir.path() / "once.gz"));
}

TEST(SourceFile, PackedDataThatFailsToUnpackStaysAsRead) {
    test::TempDir dir;
    pack(test::fixture(kModule), "gzip -c", dir.path() / "whole.gz");
    std::vector<std::uint8_t> truncated = test::readBytes(dir.path() / "whole.gz");
    truncated.resize(truncated.size() / 2);
    test::writeBytes(dir.path() / "cut.gz", truncated);
    const SourceFile source = loadSourceFile(dir.path() / "cut.gz");
    EXPECT_EQ(source.data, truncated);
    EXPECT_TRUE(source.packers.empty());
}

// The unpacker believes the size in a gzip trailer, so a tiny file could ask for gigabytes; left
// packed, it would reach a backend that inflates it whole. Such a file is refused before either.
TEST(SourceFile, LayerStatingMoreThan256MiBIsRefused) {
    test::TempDir dir;
    const std::vector<std::uint8_t> packed = gzipZeros((std::uint64_t{256} << 20) + 1);
    test::writeBytes(dir.path() / "big.gz", packed);
    EXPECT_EQ(loadError(dir.path() / "big.gz"), tooLargeToUnpack());
    try {
        probeSourceFile(dir.path() / "big.gz");
        ADD_FAILURE() << "probed";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), tooLargeToUnpack());
    }
}

// A gzip trailer stating more than deflate can make of the stream lies; one packed as tightly as
// deflate allows is believed.
TEST(SourceFile, GzipStatingMoreThanItsStreamCanHoldStaysPacked) {
    test::TempDir dir;
    std::vector<std::uint8_t> lying = gzipZeros(1000);
    const std::uint32_t claimed = 200u << 20;
    for (int i = 0; i < 4; ++i) {
        lying[lying.size() - 4 + i] = static_cast<std::uint8_t>(claimed >> (8 * i));
    }
    test::writeBytes(dir.path() / "lying.gz", lying);
    const SourceFile kept = loadSourceFile(dir.path() / "lying.gz");
    EXPECT_TRUE(kept.packers.empty());
    EXPECT_EQ(kept.data, lying);

    test::writeBytes(dir.path() / "tight.gz", gzipZeros(std::uint64_t{64} << 20));
    const SourceFile unpacked = loadSourceFile(dir.path() / "tight.gz");
    ASSERT_EQ(unpacked.packers.size(), 1u);
    EXPECT_EQ(unpacked.data.size(), std::uint64_t{64} << 20);
}

TEST(SourceFile, EmptyFileLoadsEmpty) {
    test::TempDir dir;
    test::writeBytes(dir.path() / "empty", {});
    const SourceFile source = loadSourceFile(dir.path() / "empty");
    EXPECT_TRUE(source.data.empty());
    EXPECT_TRUE(source.packers.empty());
}

// A folder would report a bogus size and a FIFO would block the caller: both are refused at once.
TEST(SourceFile, WhatIsNotARegularFileCannotBeOpened) {
    test::TempDir dir;
    const fs::path fifo = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir.path() / "folder");
    fs::create_symlink(dir.path() / "folder", dir.path() / "link");
    for (const fs::path& path : {dir.path() / "missing", dir.path() / "folder", fifo, dir.path() / "link"}) {
        EXPECT_EQ(loadError(path), "impossibile aprire " + path.string());
    }
}

TEST(SourceFile, LinkToARegularFileIsFollowed) {
    test::TempDir dir;
    test::writeBytes(dir.path() / "real", {1, 2, 3});
    fs::create_symlink(dir.path() / "real", dir.path() / "alias");
    EXPECT_EQ(loadSourceFile(dir.path() / "alias").data, (std::vector<std::uint8_t>{1, 2, 3}));
}

// Random bytes, which no packer makes smaller.
std::vector<std::uint8_t> noise(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : bytes) {
        state = state * 1664525 + 1013904223;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

std::vector<std::uint8_t> gzip(const std::vector<std::uint8_t>& bytes) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<std::uint8_t> packed(deflateBound(&stream, static_cast<uLong>(bytes.size())));
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = packed.data();
    stream.avail_out = static_cast<uInt>(packed.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}

// A large file is first read only as far as the probes look; a packed one is read whole, since
// every backend sees packed files unpacked; a file beyond 256 MiB is never read whole.
TEST(SourceFile, LargeFilesAreProbedFromTheirStart) {
    test::TempDir dir;
    const fs::path huge = dir.path() / "huge.bin";
    test::writeBytes(huge, {'Q', 'Z'});
    const std::uint64_t size = (std::uint64_t{4} << 30) + 3;
    fs::resize_file(huge, size);
    const SourceFile start = probeSourceFile(huge);
    EXPECT_EQ(start.data.size(), kProbeBytes);
    EXPECT_EQ(start.data[0], 'Q');
    EXPECT_FALSE(start.complete());
    EXPECT_EQ(start.size(), size);
    EXPECT_EQ(loadError(huge), "file troppo grande da leggere in memoria (oltre 256 MiB): " + huge.string());

    const fs::path module = test::fixture(kModule);
    const SourceFile small = probeSourceFile(module);
    EXPECT_TRUE(small.complete());
    EXPECT_EQ(small.data, test::readBytes(module));

    const std::vector<std::uint8_t> bytes = noise(kProbeBytes + 100);
    test::writeBytes(dir.path() / "packed.gz", gzip(bytes));
    const SourceFile packed = probeSourceFile(dir.path() / "packed.gz");
    EXPECT_TRUE(packed.complete());
    ASSERT_EQ(packed.packers.size(), 1u);
    EXPECT_TRUE(packed.data == bytes);
}

class Companion : public testing::Test {
protected:
    fs::path make(const std::string& name) {
        const fs::path path = dir.path() / name;
        test::writeBytes(path, {0});
        return path;
    }
    test::TempDir dir;
};

TEST_F(Companion, ExactNameIsReturnedAsGiven) {
    const fs::path song = make("song.pdx");
    make("SONG.pdx");
    EXPECT_EQ(findIgnoringCase(dir.path(), "song.pdx"), song);
}

TEST_F(Companion, FoundIgnoringCase) {
    const fs::path song = make("song.pdx");
    EXPECT_EQ(findIgnoringCase(dir.path(), "SONG.PDX"), song);
    EXPECT_EQ(findIgnoringCase(dir.path(), "Song.Pdx"), song);
    EXPECT_EQ(findIgnoringCase(dir.path(), "song.pdy"), fs::path());
}

TEST_F(Companion, OnlyAsciiLettersFoldCase) {
    const fs::path accented = make("\xC3\xA9t\xC3\xA9.pcm"); // "été.pcm"
    EXPECT_EQ(findIgnoringCase(dir.path(), "\xC3\xA9T\xC3\xA9.PCM"), accented);
    EXPECT_EQ(findIgnoringCase(dir.path(), "\xC3\x89T\xC3\x89.PCM"), fs::path()); // É is not é
}

TEST_F(Companion, FirstListedOfSeveralCaseVariantsWins) {
    make("Song.pdx");
    make("song.PDX");
    fs::path first;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        first = entry.path();
        break;
    }
    EXPECT_EQ(findIgnoringCase(dir.path(), "SONG.PDX"), first);
}

TEST_F(Companion, FoldersAreNotCompanionsButLinksToFilesAre) {
    fs::create_directory(dir.path() / "Bank.pcm");
    EXPECT_EQ(findIgnoringCase(dir.path(), "bank.pcm"), fs::path());
    EXPECT_EQ(findIgnoringCase(dir.path(), "Bank.pcm"), fs::path());
    const fs::path target = make("target");
    fs::create_symlink(target, dir.path() / "VOICE.PVI");
    EXPECT_EQ(findIgnoringCase(dir.path(), "voice.pvi"), dir.path() / "VOICE.PVI");
}

// A song opened by a bare file name has no folder of its own: its companions lie in the current one.
TEST_F(Companion, EmptyFolderIsTheCurrentOne) {
    make("song.pdx");
    make("Voice.PVI");
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    const fs::path exact = findIgnoringCase("", "song.pdx");
    const fs::path folded = findIgnoringCase("", "SONG.PDX");
    const fs::path other = findIgnoringCase("", "voice.pvi");
    const fs::path missing = findIgnoringCase("", "bank.pcm");
    fs::current_path(previous);
    EXPECT_EQ(exact, "song.pdx");
    EXPECT_EQ(folded, "song.pdx");
    EXPECT_EQ(other, "Voice.PVI");
    EXPECT_EQ(missing, fs::path());
}

TEST_F(Companion, MissingFolderGivesNothing) {
    EXPECT_EQ(findIgnoringCase(dir.path() / "nowhere", "song.pdx"), fs::path());
}

// A name read from a song must not reach outside the song's folder, however it is written.
TEST_F(Companion, NamesThatLeaveTheFolderAreRefused) {
    const fs::path songs = dir.path() / "songs";
    fs::create_directories(songs / "sub");
    make("secret.pcm");
    make("songs/sub/inner.pcm");
    const std::string hostile[] = {
        "../secret.pcm",
        "../SECRET.PCM",
        "sub/inner.pcm",
        "SUB/INNER.PCM",
        (dir.path() / "secret.pcm").string(),
        "..",
        ".",
        "",
        std::string("inner.pcm\0/../secret.pcm", 24),
    };
    for (const std::string& name : hostile) {
        EXPECT_EQ(findIgnoringCase(songs, name), fs::path()) << testing::PrintToString(name);
    }
    // Backslash is an ordinary file-name character here, not a separator.
    const fs::path odd = make("songs/a\\b.pcm");
    EXPECT_EQ(findIgnoringCase(songs, "A\\B.PCM"), odd);
}

} // namespace
} // namespace qz
