/*
 * Builds archives and look-alikes on disk, opens them with openArchive and checks both the entries
 * it reports and the files it really left. An opened archive is unpacked into a folder of its own
 * below the private temporary folder, and the ExtractedArchive owns that folder until it is
 * destroyed or moved from. Input that is no archive gives an empty optional, while a damaged
 * archive throws a std::runtime_error; in both cases no extraction folder may remain. The helpers
 * names() and onDisk() give the two views, reported and real, that the tests compare.
 */
#include "core/Archive.h"

#include "core/TempFolders.h"
#include "support/PrivateTmp.h"
#include "support/Zip.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <locale.h>
#include <sys/stat.h>

#include <memory>

namespace qz {
namespace {

using test::ZipMember;
using Kind = ZipMember::Kind;

// Gives each test its own temporary root and a work folder for its input files. Members are
// destroyed in reverse order, so the work folder goes before the root that contains it.
class ArchiveTest : public testing::Test {
protected:
    // Puts a file of exactly these bytes in the work folder and returns its path. The length comes
    // from the string object, so NUL bytes inside it are kept.
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = work.path() / name;
        test::writeBytes(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        return path;
    }

    // Lists the entry names in the order the extraction holds them, unsorted, so callers also
    // check the order. On the way it checks that each entry's path is its name below the root.
    static std::vector<std::string> names(const ExtractedArchive& extraction) {
        std::vector<std::string> result;
        for (const auto& entry : extraction.entries()) {
            EXPECT_EQ(entry.path, extraction.root() / entry.name);
            result.push_back(entry.name);
        }
        return result;
    }

    // Every file and folder below a folder, relative, sorted; the owner mark left out.
    static std::vector<std::string> onDisk(const std::filesystem::path& folder) {
        std::vector<std::string> result;
        // The iterator does not follow linked folders by default, so a file behind a symbolic link
        // would be missing from the list. Folders get a line of their own: "a/b.mod" on disk gives
        // both "a" and "a/b.mod".
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.path().filename() != kOwnerMarkName) {
                result.push_back(entry.path().lexically_relative(folder).string());
            }
        }
        // Directory order is unspecified, so the result is sorted before it is compared.
        std::sort(result.begin(), result.end());
        return result;
    }

    test::PrivateTmp tmp; // first, so that the work folder and every extraction land in it
    test::TempDir work;
};

TEST_F(ArchiveTest, ExtractsEveryRegularFileOrThoseOfOneFolder) {
    const auto zip = work.path() / "x.zip";
    test::writeZip(zip, {{"a/", "", Kind::Folder}, {"a/b.mod", "BMOD"}, {"c.xm", "CXM"}, {"d/", "", Kind::Folder}});
    struct Case {
        std::optional<std::string> folder;
        std::vector<std::string> expected;
    };
    // No folder means every file, while the empty string means just the files at the top level. A
    // folder that exists but holds no files still opens, with no entries. Names stay relative to
    // the archive's root even when one folder is asked for.
    const Case cases[] = {
        {std::nullopt, {"a/b.mod", "c.xm"}},
        {"a", {"a/b.mod"}},
        {"", {"c.xm"}},
        {"d", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.value_or("<all>"));
        // Destroyed at the end of each round, which is why no extraction folder is left for the
        // check after the loop.
        auto extraction = openArchive(zip, c.folder);
        ASSERT_TRUE(extraction);
        EXPECT_EQ(names(*extraction), c.expected);
        EXPECT_EQ(extraction->root().parent_path(), tmp.path());
        if (!c.expected.empty()) {
            // The contents are "CXM", 3 bytes, and "BMOD", 4 bytes; with no folder given the first
            // entry is a/b.mod, so 4 is expected.
            EXPECT_EQ(test::readBytes(extraction->entries()[0].path).size(), c.expected[0] == "c.xm" ? 3u : 4u);
        }
    }
    EXPECT_TRUE(tmp.extractionFolders().empty());
}

TEST_F(ArchiveTest, HostileNamesNeverLandOutsideTheFolder) {
    const auto zip = work.path() / "hostile.zip";
    test::writeZip(zip, {
                            {"../evil.mod", "E"},
                            {"..\\evil2.mod", "E"},
                            {"x/../y.mod", "Y"},
                            {"/abs.mod", "A"},
                            {"\\abs2.mod", "A"},
                            {"link.mod", "../../outside.mod", Kind::Symlink},
                            {"./song.mod", "S"},
                            {"C:\\music\\s.mod", "C"},
                            {"a//b/./c.mod", "B"},
                        });
    const auto extraction = openArchive(zip, std::nullopt);
    ASSERT_TRUE(extraction);
    // Names with a ".." part are dropped, even x/../y.mod, which would stay inside, and so are
    // absolute names and the link. The rest are tidied: a backslash separates folders, "." and
    // empty parts vanish, and the colon of "C:" becomes an underscore.
    EXPECT_EQ(names(*extraction), (std::vector<std::string>{"song.mod", "C_/music/s.mod", "a/b/c.mod"}));
    EXPECT_EQ(onDisk(extraction->root()),
              (std::vector<std::string>{"C_", "C_/music", "C_/music/s.mod", "a", "a/b", "a/b/c.mod", "song.mod"}));
    EXPECT_EQ(onDisk(tmp.path()).size(), onDisk(extraction->root()).size() + 3) << "only the zip, its folder and ours";
    // The keyword is needed because stat is also the name of the function called next.
    struct stat status {};
    ASSERT_EQ(stat(extraction->root().c_str(), &status), 0);
    // The folder is open to its owner alone: no group or other permission bits.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// A tar of regular files (target empty), symbolic links or hard links (data "" and a target).
struct TarMember {
    std::string name;
    std::string data;
    std::string symlink;
    std::string hardlink;
};

// Writes the members in the given order, which matters when a link comes before an entry that
// passes through it. It returns void because the ASSERT macros leave the function with a plain
// return; the unique_ptrs then still free the writer and the entry.
void writeTar(const std::filesystem::path& path, const std::vector<TarMember>& members) {
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
    ASSERT_EQ(archive_write_set_format_pax_restricted(writer.get()), ARCHIVE_OK);
    ASSERT_EQ(archive_write_open_filename(writer.get(), path.c_str()), ARCHIVE_OK);
    for (const TarMember& member : members) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), member.name.c_str());
        // A hard link has no file type of its own in libarchive: it stays a regular entry and is
        // marked by the target set further down.
        archive_entry_set_filetype(entry.get(), member.symlink.empty() ? AE_IFREG : AE_IFLNK);
        archive_entry_set_perm(entry.get(), 0644);
        // The size has to be set before the header is written, as the header records it. For links
        // the data is empty, so it is 0.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(member.data.size()));
        if (!member.symlink.empty()) {
            archive_entry_set_symlink(entry.get(), member.symlink.c_str());
        }
        if (!member.hardlink.empty()) {
            archive_entry_set_hardlink(entry.get(), member.hardlink.c_str());
        }
        ASSERT_EQ(archive_write_header(writer.get(), entry.get()), ARCHIVE_OK) << member.name;
        ASSERT_EQ(archive_write_data(writer.get(), member.data.data(), member.data.size()),
                  static_cast<la_ssize_t>(member.data.size()));
    }
    // Closed explicitly so that an error while finishing the file is seen; freeing the writer
    // alone would not report it here.
    ASSERT_EQ(archive_write_close(writer.get()), ARCHIVE_OK);
}

// A 7-Zip archive stores UTF-16 names; libarchive writes them from the thread's character set.
void write7z(const std::filesystem::path& path, const std::vector<std::string>& utf8Names) {
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    ASSERT_NE(utf8, static_cast<locale_t>(0));
    // uselocale changes the calling thread only. The process-wide locale stays "C", which the test
    // using this helper depends on.
    const locale_t previous = uselocale(utf8);
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
    ASSERT_EQ(archive_write_set_format_7zip(writer.get()), ARCHIVE_OK);
    ASSERT_EQ(archive_write_open_filename(writer.get(), path.c_str()), ARCHIVE_OK);
    for (const std::string& name : utf8Names) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname_utf8(entry.get(), name.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), 4);
        ASSERT_EQ(archive_write_header(writer.get(), entry.get()), ARCHIVE_OK) << name;
        ASSERT_EQ(archive_write_data(writer.get(), "data", 4), 4);
    }
    ASSERT_EQ(archive_write_close(writer.get()), ARCHIVE_OK);
    // Restored after the close, so that all of the writing happens under UTF-8, and before
    // freelocale, since a locale still in use must not be freed.
    uselocale(previous);
    freelocale(utf8);
}

// The tests run in the C locale, as a player started without a language does.
TEST_F(ArchiveTest, SevenZipNamesSurviveTheCLocale) {
    // With a null argument setlocale only asks for the current locale. Under a UTF-8 one the names
    // would convert anyway and the test would show nothing.
    ASSERT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
    const std::vector<std::string> members = {"canzone è.mod", "音楽/曲.xm", "plain.it"};
    write7z(work.path() / "names.7z", members);
    const auto extraction = openArchive(work.path() / "names.7z", std::nullopt);
    ASSERT_TRUE(extraction);
    EXPECT_EQ(names(*extraction), members);
    // The sort is by bytes, so the names that start with an ASCII letter come before the Japanese
    // folder.
    EXPECT_EQ(onDisk(extraction->root()),
              (std::vector<std::string>{"canzone è.mod", "plain.it", "音楽", "音楽/曲.xm"}));
}

// Links are never made on disk, so a later entry below a linked folder lands in a real folder inside.
TEST_F(ArchiveTest, LinkedFoldersAndHardLinksNeverLeadOutside) {
    const auto outside = work.path() / "outside";
    std::filesystem::create_directory(outside);
    // A known content in a file outside the extraction, so that both a new neighbour and an
    // overwrite can be noticed.
    test::writeBytes(outside / "kept.mod", {'K'});
    const auto zip = work.path() / "links.zip";
    test::writeZip(zip, {
                            {"abs", outside.string(), Kind::Symlink},
                            {"abs/a.mod", "A"},
                            {"up", "..", Kind::Symlink},
                            {"up/u.mod", "U"},
                        });
    const auto tar = work.path() / "links.tar";
    // The fields are name, data, symbolic target and hard target. The two hard links aim at the
    // kept file once by absolute and once by relative path.
    writeTar(tar, {
                      {"abs", "", outside.string(), ""},
                      {"abs/a.mod", "A", "", ""},
                      {"up", "", "..", ""},
                      {"up/u.mod", "U", "", ""},
                      {"hard.mod", "", "", (outside / "kept.mod").string()},
                      {"hard2.mod", "", "", "../outside/kept.mod"},
                  });
    for (const auto& path : {zip, tar}) {
        SCOPED_TRACE(path.filename().string());
        const auto extraction = openArchive(path, std::nullopt);
        ASSERT_TRUE(extraction);
        EXPECT_EQ(names(*extraction), (std::vector<std::string>{"abs/a.mod", "up/u.mod"}));
        // "abs/a.mod" can be listed here only if "abs" is a real folder, as onDisk does not look
        // through links. The hard links leave neither an entry nor a file.
        EXPECT_EQ(onDisk(extraction->root()), (std::vector<std::string>{"abs", "abs/a.mod", "up", "up/u.mod"}));
        for (const auto& entry : std::filesystem::recursive_directory_iterator(extraction->root())) {
            EXPECT_FALSE(entry.is_symlink()) << entry.path();
        }
        EXPECT_EQ(onDisk(outside), std::vector<std::string>{"kept.mod"});
        // Writing through a hard link would change this content without adding a file, so the
        // listing above is not enough.
        EXPECT_EQ(test::readBytes(outside / "kept.mod"), std::vector<std::uint8_t>{'K'});
        EXPECT_EQ(onDisk(work.path()),
                  (std::vector<std::string>{"links.tar", "links.zip", "outside", "outside/kept.mod"}));
    }
}

TEST_F(ArchiveTest, NotAnArchive) {
    // An LHA header of 21 bytes with the method "-lh5-" at offset 2. Byte 20, the last one, stays
    // 0 and is the header level, so this is a level-0 header.
    std::string ymHeader(21, '\0');
    // The length 7 is passed because the literal contains a NUL, where a plain C string would end.
    ymHeader.replace(0, 7, "\x22\x00-lh5-", 7);
    // Each must be refused quietly, with an empty optional and no exception. The two lists of
    // "type=file" lines resemble mtree, a text format libarchive can read, and the last two cases
    // are a path that does not exist and a folder.
    const std::filesystem::path cases[] = {
        write("notes.txt", "hello, this is only text\n"),
        write("list.txt", "#mtree\nsong.mod type=file size=4\n"),
        write("notes2.txt", "song.mod type=file\nother.mod size=3\n"),
        write("tune.YM", ymHeader + "packed tune follows"),
        write("empty.zip", ""),
        work.path() / "missing.zip",
        work.path(),
    };
    for (const auto& path : cases) {
        EXPECT_FALSE(openArchive(path, std::nullopt)) << path;
    }
    EXPECT_TRUE(tmp.extractionFolders().empty());
}

// Opening a file's bytes from memory finds what opening the file finds: the same members with the
// same contents, the same refusal, or the same failure.
TEST_F(ArchiveTest, BytesInMemoryOpenAsTheirFileDoes) {
    // Turns a result into one string so that two ways of opening can be compared at once. An
    // archive without entries gives an empty string, which differs from "no archive".
    const auto outcome = [](const std::optional<ExtractedArchive>& extraction) {
        if (!extraction) {
            return std::string("no archive");
        }
        std::string text;
        for (const auto& entry : extraction->entries()) {
            const auto bytes = test::readBytes(entry.path);
            text += entry.name + " " + std::string(bytes.begin(), bytes.end()) + "\n";
        }
        return text;
    };
    // Opens the path directly or through its bytes and also turns a failure into text, so
    // differing error messages count as a difference. The extraction is a temporary: its files are
    // read by outcome() and its folder is gone on return.
    const auto opened = [&](const std::filesystem::path& path, bool fromMemory) {
        try {
            if (!fromMemory) {
                return outcome(openArchive(path, std::nullopt));
            }
            const auto bytes = test::readBytes(path);
            return outcome(openArchive(path, bytes, std::nullopt));
        } catch (const std::runtime_error& error) {
            return std::string("failed: ") + error.what();
        }
    };
    std::vector<std::filesystem::path> cases;
    const auto someArchive =
        test::fixture("afl++-doc/usr/share/doc/afl++-doc/afl/testcases/archives/common/zip/small_archive.zip");
    // Three steps up from small_archive.zip, past zip and common, lead to the archives folder, so
    // the walk covers the samples of every kind below it.
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(someArchive.parent_path().parent_path().parent_path())) {
        if (entry.is_regular_file()) {
            cases.push_back(entry.path());
        }
    }
    // Makes sure the samples are really there; with few or none the comparison would pass without
    // testing much.
    ASSERT_GE(cases.size(), 15u);
    test::writeZip(work.path() / "nested.zip", {{"a/b.mod", "MOD", Kind::File}, {"c.txt", "text", Kind::File}});
    std::string ymHeader(21, '\0');
    ymHeader.replace(0, 7, "\x22\x00-lh5-", 7);
    const auto lha = test::readBytes(
        test::fixture("afl++-doc/usr/share/doc/afl++-doc/afl/testcases/archives/exotic/lha/small_archive.lha"));
    test::writeBytes(work.path() / "songs.ym", lha);
    // The signature of a zip's local header followed by filler: it starts like a zip but holds no
    // valid member.
    std::string cut = "PK\x03\x04";
    cut.resize(200, 'x');
    for (const auto& path :
         {work.path() / "nested.zip", work.path() / "songs.ym", write("tune.YM", ymHeader + "packed tune follows"),
          write("list.txt", "#mtree\nsong.mod type=file size=4\n"), write("cut.zip", cut), write("empty.zip", ""),
          test::fixture("pathogen/usr/share/pathogen/music.s3m"),
          test::fixture("openttd-openmsx/usr/share/games/openttd/baseset/openmsx/tttheme2.mid")}) {
        cases.push_back(path);
    }
    int archives = 0;
    for (const auto& path : cases) {
        const std::string fromFile = opened(path, false);
        EXPECT_EQ(opened(path, true), fromFile) << path;
        // Counts the files that opened: neither refused nor failed. rfind with position 0 matches
        // at the start only, so it tests for a prefix.
        archives += fromFile != "no archive" && fromFile.rfind("failed", 0) != 0 ? 1 : 0;
    }
    EXPECT_GE(archives, 8); // most of the sample archives are of kinds libarchive reads
    EXPECT_TRUE(tmp.extractionFolders().empty());
}

TEST_F(ArchiveTest, LhaIsExtractedUnlessItIsALevelZeroPackedYmTune) {
    const auto lha = test::readBytes(
        test::fixture("afl++-doc/usr/share/doc/afl++-doc/afl/testcases/archives/exotic/lha/small_archive.lha"));
    ASSERT_EQ(lha[20], 2) << "a level-2 header: not the YM tunes' level 0";
    // The same bytes under both names must be unpacked, so the .ym ending alone is no reason to
    // refuse a file.
    for (const char* name : {"songs.lha", "songs.ym"}) {
        const auto path = work.path() / name;
        test::writeBytes(path, lha);
        const auto extraction = openArchive(path, std::nullopt);
        ASSERT_TRUE(extraction) << name;
        EXPECT_EQ(names(*extraction), std::vector<std::string>{"limerick"});
    }
}

TEST_F(ArchiveTest, FailuresThrowTheirMessageAndLeaveNothing) {
    struct Case {
        const char* what;
        // A 0 marks the case whose offset is known only once the zip is written. The other is 30
        // bytes of fixed header plus the 11 letters of the name, 41, the first byte of the data.
        std::size_t damagedByte; // in the zip of "one:raw.mod" (9 bytes) then "two.mod"
        const char* messageStart;
    };
    const Case cases[] = {
        {"second local header", 0, "archivio danneggiato: "},
        {"first entry's data (its checksum fails)", 30 + 11, "one:raw.mod: "}, // the raw name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto zip = work.path() / "damaged.zip";
        auto bytes = test::writeZip(zip, {{"one:raw.mod", "1111"}, {"two.mod", "2222"}});
        // The computed offset hits the third byte of the second member's signature. The first
        // member stays intact there, so the failure comes with good data before it. XOR with 0x55
        // always changes the byte.
        bytes[c.damagedByte != 0 ? c.damagedByte : test::localHeaderOffset(bytes, 1) + 2] ^= 0x55;
        test::writeBytes(zip, bytes);
        // Matches neither expected start, so a case that throws nothing fails the check below.
        std::string message = "<no failure>";
        try {
            openArchive(zip, std::nullopt);
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
        EXPECT_TRUE(message.starts_with(c.messageStart)) << message;
        EXPECT_TRUE(tmp.extractionFolders().empty());
    }
}

// A bound on one entry and on the whole extraction: what would pass either is left out, named, and
// leaves no file; what still fits after it is extracted.
TEST_F(ArchiveTest, EntriesPastTheBudgetAreLeftOutAndNamed) {
    const auto zip = work.path() / "x.zip";
    const std::string piece(400, 'x');
    test::writeZip(zip, {{"a.mod", piece}, {"b.mod", piece}, {"sub/c.mod", piece}, {"d.mod", piece.substr(0, 100)}});
    struct Case {
        std::uint64_t budget;
        std::optional<std::string> folder;
        std::vector<std::string> extracted;
        std::vector<std::string> leftOut;
        std::uint64_t bytes;
    };
    // With 1000, a and b use 800, sub/c.mod would make 1200 and is left out, and d still fits at
    // 900. A budget of exactly 900 gives the same, so reaching the limit is allowed. When a folder
    // is asked for, entries outside it neither use the budget nor count as left out.
    const Case cases[] = {
        {1000, std::nullopt, {"a.mod", "b.mod", "d.mod"}, {"sub/c.mod"}, 900},
        {900, std::nullopt, {"a.mod", "b.mod", "d.mod"}, {"sub/c.mod"}, 900},
        {1300, std::nullopt, {"a.mod", "b.mod", "sub/c.mod", "d.mod"}, {}, 1300},
        {1000, "sub", {"sub/c.mod"}, {}, 400},
        {399, "sub", {}, {"sub/c.mod"}, 0},
        {0, std::nullopt, {}, {"a.mod", "b.mod", "sub/c.mod", "d.mod"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.budget << " " << c.folder.value_or("<all>"));
        auto extraction = openArchive(zip, c.folder, c.budget);
        // Even when nothing fits, the archive opens and has no entries; a budget that is too small
        // is not a failure.
        ASSERT_TRUE(extraction);
        EXPECT_EQ(names(*extraction), c.extracted);
        EXPECT_EQ(extraction->leftOut(), c.leftOut);
        EXPECT_EQ(extraction->bytes(), c.bytes);
        // The expected listing on disk: the extracted files plus the folder "sub", which onDisk
        // lists separately.
        std::vector<std::string> files;
        for (const std::string& name : c.extracted) {
            files.push_back(name);
        }
        if (std::find(c.extracted.begin(), c.extracted.end(), "sub/c.mod") != c.extracted.end()) {
            files.push_back("sub");
        } else if (std::find(c.leftOut.begin(), c.leftOut.end(), "sub/c.mod") != c.leftOut.end()) {
            files.push_back("sub"); // its folder was made before its size was known
        }
        std::sort(files.begin(), files.end());
        EXPECT_EQ(onDisk(extraction->root()), files);
    }
}

TEST_F(ArchiveTest, MovingHandsTheFolderOn) {
    const auto zip = work.path() / "x.zip";
    test::writeZip(zip, {{"a.mod", "A"}});
    auto first = openArchive(zip, std::nullopt);
    auto second = openArchive(zip, std::nullopt);
    ASSERT_TRUE(first && second);
    // Copies, taken now because moving empties the path in the object moved from.
    const auto firstRoot = first->root();
    const auto secondRoot = second->root();
    {
        ExtractedArchive moved(std::move(*first));
        EXPECT_TRUE(first->root().empty());
        // Destroys the moved-from object while moved still holds its former folder, which must
        // survive.
        first.reset();
        EXPECT_TRUE(std::filesystem::exists(firstRoot)) << "the moved-from object owns nothing";

        moved = std::move(*second);
        EXPECT_FALSE(std::filesystem::exists(firstRoot)) << "assignment drops the folder held so far";
        EXPECT_EQ(moved.root(), secondRoot);
        EXPECT_EQ(names(moved), std::vector<std::string>{"a.mod"});
    }
    // second still exists here but gave its folder away, so it was the end of moved's scope that
    // removed it.
    EXPECT_FALSE(std::filesystem::exists(secondRoot));
}

} // namespace
} // namespace qz
