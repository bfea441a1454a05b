#include "decoders/rip/Xsf.h"

#include "core/Decoder.h"
#include "support/Fixtures.h"
#include "support/XsfFiles.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

using test::makeXsf;
using test::TempDir;
using test::writeBytes;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kVersion = 0x22;
constexpr std::uint64_t kMaxProgram = 4096;

// What the loader saw: each program's first byte in loading order, and the reserved areas' sizes.
struct Loaded {
    std::string order;
    std::vector<std::uint64_t> reserved;
    XsfTags tags;
};

Loaded load(const SourceFile& source, bool accept = true) {
    Loaded loaded;
    loadXsf(
        source, kVersion, kMaxProgram,
        [&](const std::uint8_t* program, std::uint64_t size, const std::uint8_t*, std::uint64_t reservedSize) {
            loaded.order += size > 0 ? static_cast<char>(program[0]) : '-';
            loaded.reserved.push_back(reservedSize);
            return accept;
        },
        loaded.tags);
    return loaded;
}

std::string failure(const SourceFile& source) {
    try {
        load(source);
    } catch (const DecoderError& error) {
        return error.what();
    }
    return "loaded";
}

// A one-byte program naming the file, so the loading order reads as a word.
Bytes song(char name, const std::string& tags = "") {
    return makeXsf(kVersion, {static_cast<std::uint8_t>(name)}, tags);
}

TEST(Xsf, ProbeLooksAtHeaderAndLibraryExtensionOnly) {
    const Bytes file = song('a');
    const struct {
        const char* name;
        Bytes bytes;
        bool accepted;
    } cases[] = {
        {"a.gsf", file, true},
        {"a.MINIGSF", file, true},
        {"noextension", file, true},
        {"A.GSF", file, true},
        {"a.gsflib", file, false},
        {"a.GSFLIB", file, false},
        {"a.lib", file, false},
        {".gsflib", file, false},
        {"sets.gsflib/a.gsf", file, true},
        {"a.lib.gsf", file, true},
        {"a.gsf", Bytes(file.begin(), file.begin() + 15), false},
        {"a.gsf", makeXsf(0x01, {1}), false},
        {"a.gsf", Bytes{'P', 'S', 'X', kVersion, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        // Only the header is looked at: a prefix of a large file is enough.
        {"a.gsf", Bytes(file.begin(), file.begin() + 16), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isXsf(SourceFile{c.name, c.bytes, {}}, kVersion), c.accepted) << c.name << " " << c.bytes.size();
    }
}

TEST(Xsf, TagsAreTrimmedJoinedAcrossLinesAndTheFirstValueWins) {
    const std::string tags = "  TITLE = Song \n"
                             "Artist=Composer\n"
                             "LENGTH=2:30\r\n"
                             "Fade=10\n"
                             "comment=first line\n"
                             "COMMENT=second line\n"
                             "not a tag\n"
                             "\n"
                             "=no name\n"
                             "title=Second Title\n"
                             "_Refresh=50\n"
                             "comment=later\n";
    const Loaded loaded = load(SourceFile{"a.gsf", makeXsf(kVersion, {'a'}, tags, {1, 2, 3}), {}});
    EXPECT_EQ(loaded.order, "a");
    EXPECT_EQ(loaded.reserved, std::vector<std::uint64_t>{3});
    EXPECT_EQ(loaded.tags.title, "Song");
    EXPECT_EQ(loaded.tags.artist, "Composer");
    EXPECT_EQ(loaded.tags.length, "2:30");
    EXPECT_EQ(loaded.tags.fade, "10");
    EXPECT_EQ(loaded.tags.volume, std::nullopt);
    EXPECT_FALSE(loaded.tags.hasLibrary);
    ASSERT_NE(loaded.tags.find("comment"), nullptr);
    EXPECT_EQ(*loaded.tags.find("comment"), "first line\nsecond line");
    ASSERT_NE(loaded.tags.find("_refresh"), nullptr);
    EXPECT_EQ(*loaded.tags.find("_refresh"), "50");
    EXPECT_EQ(loaded.tags.find("_Refresh"), nullptr);
    EXPECT_EQ(loaded.tags.find("title"), nullptr); // the named fields are not in others
}

TEST(Xsf, DamagedContainersFailWithTheirReason) {
    Bytes badCrc = song('a');
    badCrc[12] ^= 1;
    Bytes cut = song('a');
    cut.resize(cut.size() - 1);
    Bytes damaged = song('a');
    damaged[16] ^= 0xFF; // the zlib header
    damaged[12] = 0;
    damaged[13] = 0;
    damaged[14] = 0;
    damaged[15] = 0;
    const std::uint32_t crc = crc32(0, damaged.data() + 16, static_cast<uInt>(damaged.size() - 16));
    for (int i = 0; i < 4; ++i) {
        damaged[12 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    const struct {
        Bytes bytes;
        const char* message;
    } cases[] = {
        {badCrc, "CRC del programma errato"},
        {cut, "file PSF troncato"},
        {damaged, "programma compresso danneggiato"},
        {Bytes{'P', 'S', 'F'}, "intestazione PSF non valida"},
        {makeXsf(0x01, {1}), "non è un file PSF dello stesso sistema"},
        {makeXsf(kVersion, Bytes(kMaxProgram + 1, 0)), "programma troppo grande"},
        {makeXsf(kVersion, {1}, "", Bytes(kMaxProgram + 1, 0)), "area riservata troppo grande"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure(SourceFile{"a.gsf", c.bytes, {}}), c.message);
    }
    EXPECT_EQ(load(SourceFile{"a.gsf", makeXsf(kVersion, Bytes(kMaxProgram, 7)), {}}).order, "\a");
}

TEST(Xsf, RejectedSectionFailsTheLoad) {
    try {
        load(SourceFile{"a.gsf", song('a'), {}}, false);
        FAIL() << "loaded a rejected section";
    } catch (const DecoderError& error) {
        EXPECT_STREQ(error.what(), "programma non valido per questo sistema");
    }
}

class XsfChain : public ::testing::Test {
protected:
    void put(const std::string& name, const Bytes& bytes) { writeBytes(dir.path() / name, bytes); }
    SourceFile source(const std::string& name) { return {dir.path() / name, test::readBytes(dir.path() / name), {}}; }
    TempDir dir;
};

// _lib first, then the file itself, then _lib2 and up; each library loads its own chain the same way.
TEST_F(XsfChain, LibrariesLoadInOrderAndTheSongsTagsWin) {
    put("base.gsflib", song('b', "title=Library\nlength=9\n_lib=inner.gsflib\n"));
    put("inner.gsflib", song('i', "artist=Inner\n"));
    put("extra.gsflib", song('x', "volume=2\n"));
    put("third.gsflib", song('t'));
    put("song.minigsf", song('s', "title=Song\n_LIB=BASE.GSFLIB\n_lib2=extra.gsflib\n_lib3=third.gsflib\n"
                                  "_lib5=missing.gsflib\n"));
    const Loaded loaded = load(source("song.minigsf"));
    EXPECT_EQ(loaded.order, "ibsxt"); // _lib5 is not read: the numbers stop at the first gap
    EXPECT_EQ(loaded.tags.title, "Song");
    EXPECT_EQ(loaded.tags.artist, "Inner");
    EXPECT_EQ(loaded.tags.length, "9");
    EXPECT_EQ(loaded.tags.volume, "2");
    EXPECT_TRUE(loaded.tags.hasLibrary);
    EXPECT_EQ(loaded.tags.find("_lib"), nullptr);
}

TEST_F(XsfChain, BrokenChainsFailWithTheirReason) {
    put("self.minigsf", song('s', "_lib=self.minigsf\n"));
    put("a.gsflib", song('a', "_lib=b.gsflib\n"));
    put("b.gsflib", song('b', "_lib=A.GSFLIB\n"));
    put("loop.minigsf", song('l', "_lib=a.gsflib\n"));
    put("missing.minigsf", song('m', "_lib=nothere.gsflib\n"));
    put("other.gsflib", makeXsf(0x01, {1}));
    put("othersystem.minigsf", song('o', "_lib=other.gsflib\n"));
    put("badcrc.gsflib", [] {
        Bytes bytes = song('c');
        bytes[12] ^= 1;
        return bytes;
    }());
    put("badlib.minigsf", song('o', "_lib2=badcrc.gsflib\n"));
    for (int i = 0; i < 12; ++i) {
        put("deep" + std::to_string(i) + ".gsflib", song('d', "_lib=deep" + std::to_string(i + 1) + ".gsflib\n"));
    }
    put("deep12.gsflib", song('d'));
    put("deep.minigsf", song('d', "_lib=deep0.gsflib\n"));
    // A library that could hold nothing the system can use.
    put("huge.gsflib", makeXsf(kVersion, {1}, "comment=" + std::string(2 << 20, 'x') + "\n"));
    put("huge.minigsf", song('h', "_lib=huge.gsflib\n"));

    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"self.minigsf", "catena di librerie circolare: self.minigsf"},
        {"loop.minigsf", "catena di librerie circolare: A.GSFLIB"},
        {"missing.minigsf", "libreria mancante: nothere.gsflib"},
        {"othersystem.minigsf", "libreria other.gsflib: non è un file PSF dello stesso sistema"},
        {"badlib.minigsf", "libreria badcrc.gsflib: CRC del programma errato"},
        {"deep.minigsf", "catena di librerie troppo lunga: deep10.gsflib"},
        {"huge.minigsf", "libreria troppo grande: huge.gsflib"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure(source(c.file)), c.message) << c.file;
    }
}

TEST_F(XsfChain, LibraryNamesNeverLeaveTheSongsFolder) {
    std::filesystem::create_directory(dir.path() / "sub");
    put("sub/inside.gsflib", song('i'));
    writeBytes(dir.path().parent_path() / (dir.path().filename().string() + "-outside.gsflib"), song('o'));
    const std::string outside = "../" + dir.path().filename().string() + "-outside.gsflib";
    for (const std::string& name : {outside, std::string("sub/inside.gsflib"), std::string("sub\\inside.gsflib"),
                                    (dir.path() / "sub/inside.gsflib").string(), std::string(".."), std::string(".")}) {
        put("song.minigsf", song('s', "_lib=" + name + "\n"));
        EXPECT_EQ(failure(source("song.minigsf")), "nome di libreria non valido: " + name);
    }
    std::filesystem::remove(dir.path().parent_path() / (dir.path().filename().string() + "-outside.gsflib"));
}

} // namespace
} // namespace qz
