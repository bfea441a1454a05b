#include "library/Library.h"
#include "library/M3u.h"

#include "core/Text.h"

#include "engine/library/LibraryRows.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using qz::test::failureOf;
using qz::test::makeTrack;
using qz::test::TempDir;

std::string readText(const fs::path& path) {
    const auto bytes = qz::test::readBytes(path);
    return {bytes.begin(), bytes.end()};
}

void writeText(const fs::path& path, const std::string& text) {
    qz::test::writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(M3uFormat, LocationsInsideTheBaseBecomeRelative) {
    qz::M3uPlaylist playlist;
    for (const char* location : {"/base/a.mod", "/base/sub/../b.mod", "/other/c.mod", "/base", "relative.mod"}) {
        playlist.entries.push_back({location, std::nullopt, "", std::nullopt});
    }
    EXPECT_EQ(qz::formatM3u(playlist, "/base/"), "#EXTM3U\n"
                                                 "#EXTINF:-1,\na.mod\n"
                                                 "#EXTINF:-1,\nb.mod\n"
                                                 "#EXTINF:-1,\n/other/c.mod\n"
                                                 "#EXTINF:-1,\n.\n"
                                                 "#EXTINF:-1,\nrelative.mod\n");
}

TEST(M3uFormat, NamesStartingWithAHashReadBackAsEntries) {
    qz::M3uPlaylist playlist;
    for (const char* location : {"/base/#1 intro.mod", "/base/sub/#2.mod", "#3.mod"}) {
        playlist.entries.push_back({location, std::nullopt, "", std::nullopt});
    }
    const std::string text = qz::formatM3u(playlist, "/base");
    EXPECT_EQ(text, "#EXTM3U\n"
                    "#EXTINF:-1,\n./#1 intro.mod\n"
                    "#EXTINF:-1,\nsub/#2.mod\n"
                    "#EXTINF:-1,\n./#3.mod\n");
    const qz::M3uPlaylist read = qz::parseM3u(text, "/base");
    ASSERT_EQ(read.entries.size(), 3u);
    EXPECT_EQ(read.entries[0].location, "/base/#1 intro.mod");
    EXPECT_EQ(read.entries[1].location, "/base/sub/#2.mod");
    EXPECT_EQ(read.entries[2].location, "/base/#3.mod");
}

// Names a plain line cannot hold go out as file URLs of their bytes and come back unchanged.
TEST(M3uFormat, AwkwardNamesReadBackAsTheSameReference) {
    const struct {
        std::string ref;
        const char* written;
    } cases[] = {
        {"/base/plain name.mod", "plain name.mod"},
        {"/base/ leading.mod", "file:///base/%20leading.mod"},
        {"/base/trailing.mod\t", "file:///base/trailing.mod%09"},
        {"/other/line\nbreak.mod", "file:///other/line%0Abreak.mod"},
        {"/base/carriage\rreturn.mod", "file:///base/carriage%0Dreturn.mod"},
        {qz::pathToText("/base/caf\xE9.mod"), "file:///base/caf%E9.mod"},
        {qz::pathToText("/base/sub/\xFF\xFE"), "file:///base/sub/%FF%FE"},
        {"/k:/line\nbreak.mod", "file:///./k%3A/line%0Abreak.mod"},
        {"/base/caf\u00E9.mod", "caf\u00E9.mod"},
    };
    for (const auto& c : cases) {
        qz::M3uPlaylist playlist;
        playlist.entries.push_back({c.ref, std::nullopt, "", std::nullopt});
        const std::string text = qz::formatM3u(playlist, "/base");
        EXPECT_EQ(text, "#EXTM3U\n#EXTINF:-1,\n" + std::string(c.written) + "\n") << c.written;
        const qz::M3uPlaylist read = qz::parseM3u(text, "/base");
        ASSERT_EQ(read.entries.size(), 1u) << c.written;
        EXPECT_EQ(qz::pathToText(read.entries[0].location), c.ref) << c.written;
    }
}

TEST(M3uFormat, DurationsRoundHalvesAwayFromZero) {
    const struct {
        std::optional<double> duration;
        const char* written;
    } cases[] = {{0.0, "0"}, {0.49, "0"}, {0.5, "1"}, {2.5, "3"}, {59.999, "60"}, {std::nullopt, "-1"}};
    for (const auto& c : cases) {
        qz::M3uPlaylist playlist;
        playlist.entries.push_back({"/x", std::nullopt, "t", c.duration});
        EXPECT_EQ(qz::formatM3u(playlist, "/b"), std::string("#EXTM3U\n#EXTINF:") + c.written + ",t\n/x\n");
    }
}

struct ParseCase {
    ParseCase(const char* caseName, std::string input, std::vector<qz::M3uEntry> expected, std::int32_t skippedUrls = 0,
              std::string expectedName = "")
        : name(caseName), text(std::move(input)), entries(std::move(expected)), skipped(skippedUrls),
          playlistName(std::move(expectedName)) {}

    const char* name;
    std::string text;
    std::vector<qz::M3uEntry> entries;
    std::int32_t skipped;
    std::string playlistName;
};

qz::M3uEntry at(std::string location, std::optional<std::int32_t> subsong = std::nullopt, std::string title = "",
                std::optional<double> duration = std::nullopt) {
    return {std::move(location), subsong, std::move(title), duration};
}

TEST(M3uParse, ReadsWhatOtherPlayersWrite) {
    const ParseCase cases[] = {
        {"plain", "#EXTM3U\n#EXTINF:123.5,\na.mod\n", {at("/base/dir/a.mod", {}, "", 123.5)}},
        {"bom and crlf", "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:7, T \r\na.mod\r\n\r\n", {at("/base/dir/a.mod", {}, "T", 7)}},
        {"latin-1", "caf\xE9.mod\n", {at("/base/dir/caf\xC3\xA9.mod")}},
        {"negative duration", "#EXTINF:-1,Title\na\n", {at("/base/dir/a", {}, "Title")}},
        {"no comma", "#extinf:12\na\n", {at("/base/dir/a", {}, "", 12)}},
        {"no number", "#EXTINF:abc,T\na\n", {at("/base/dir/a", {}, "T")}},
        {"attributes after the number", "#EXTINF:5 tvg-id=\"x\",T,U\na\n", {at("/base/dir/a", {}, "T,U", 5)}},
        {"the last information counts",
         "#EXTINF:1,One\n#EXTINF:2,Two\na\nb\n",
         {at("/base/dir/a", {}, "Two", 2), at("/base/dir/b")}},
        {"subsongs count from one",
         "#QUAVERLARK-SUBSONG:1\na\n#quaverlark-subsong: 3x\nb\n#QUAVERLARK-SUBSONG:0\nc\n"
         "#QUAVERLARK-SUBSONG:-2\nd\n#QUAVERLARK-SUBSONG:\ne\n",
         {at("/base/dir/a", 0), at("/base/dir/b", 2), at("/base/dir/c"), at("/base/dir/d"), at("/base/dir/e")}},
        {"file urls",
         "file:///music/a%20b.mod\nfile://LOCALHOST/music/c%2fd.mod\nfile:///C:/M/x.mod\n"
         "file://server/share/y.mod\nfile:///bad%zz%4\n",
         {at("/music/a b.mod"), at("/music/c/d.mod"), at("/base/dir/C:/M/x.mod"), at("/base/dir/server/share/y.mod"),
          at("/bad%zz%4")}},
        {"other urls are skipped with their tags",
         "#EXTINF:3,Web\n#QUAVERLARK-SUBSONG:2\nhttp://example.invalid/a.mp3\nsvn+ssh://h/x\nb\nC://c\n",
         {at("/base/dir/b"), at("/base/dir/C:/c")},
         2},
        {"relative and absolute paths",
         "../up/./a.mod\n/abs/b.mod\nab\nsub\\c.mod\n",
         {at("/base/up/a.mod"), at("/abs/b.mod"), at("/base/dir/ab"), at("/base/dir/sub\\c.mod")}},
        {"names and trailing tags",
         "#PLAYLIST: First \n#PLAYLIST:Second\na\n#EXTINF:9,Late\n",
         {at("/base/dir/a")},
         0,
         "Second"},
    };
    for (const ParseCase& c : cases) {
        const qz::M3uPlaylist playlist = qz::parseM3u(c.text, "/base/dir");
        ASSERT_EQ(playlist.entries.size(), c.entries.size()) << c.name;
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(playlist.entries[i].location, c.entries[i].location) << c.name << " " << i;
            EXPECT_EQ(playlist.entries[i].subsong, c.entries[i].subsong) << c.name << " " << i;
            EXPECT_EQ(playlist.entries[i].title, c.entries[i].title) << c.name << " " << i;
            EXPECT_EQ(playlist.entries[i].duration, c.entries[i].duration) << c.name << " " << i;
        }
        EXPECT_EQ(playlist.skipped, c.skipped) << c.name;
        EXPECT_EQ(playlist.name, c.playlistName) << c.name;
    }
}

class M3uFiles : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.path() / "music");
        for (const char* name :
             {"music/a.mod", "music/multi.sid", "music/part.sid", "music/b.mod", "music/c.mod", "arch.zip"}) {
            writeText(dir.path() / name, "x");
        }
    }

    std::string at(const std::string& relative) const { return (dir.path() / relative).string(); }

    TempDir dir;
    qz::Library library{dir.path() / "library.db"};
};

TEST_F(M3uFiles, ExportWritesTheGoldenText) {
    qz::test::RowWriter rows(dir.path() / "library.db");
    qz::LibraryTrack a = makeTrack(at("music/a.mod"), "music", "Title");
    a.author = "Author";
    a.duration = 83.5;
    rows.add(a);
    qz::LibraryTrack multi = makeTrack(at("music/multi.sid"), "music", "Multi");
    multi.subsongs = 3;
    rows.add(multi, {60.0, 70.0, 80.0});
    qz::LibraryTrack part = makeTrack(at("music/part.sid"), "music", "Part");
    part.subsongs = 3;
    part.duration = 60;
    rows.add(part, {60.0, std::nullopt, 80.0});
    qz::LibraryTrack b = makeTrack(at("music/b.mod"), "music");
    b.author = "Nobody";
    b.duration = 2.5;
    rows.add(b);
    rows.add(makeTrack(at("music/c.mod"), "music", "Line\r\nBreak"));
    rows.commit();

    const std::int64_t id = library.createPlaylist("Mix\nTape");
    library.setPlaylistEntries(id, {{at("music/a.mod"), std::nullopt, "ignored", std::nullopt},
                                    {at("music/multi.sid"), std::nullopt, "", std::nullopt},
                                    {at("music/multi.sid"), 0, "", std::nullopt},
                                    {at("music/part.sid"), std::nullopt, "", std::nullopt},
                                    {at("arch.zip") + "/sub/x.mod", 2, "", std::nullopt},
                                    {"/nonexistent-quaverlark/outside.mod", std::nullopt, "", std::nullopt},
                                    {at("music/b.mod"), std::nullopt, "", std::nullopt},
                                    {at("music/c.mod"), std::nullopt, "", std::nullopt}});
    library.exportM3u(id, dir.path() / "out.m3u");
    EXPECT_EQ(readText(dir.path() / "out.m3u"),
              readText(fs::path(QZ_SOURCE_DIR) / "tests/engine/library/data/export.m3u"));
}

TEST_F(M3uFiles, TheQueueHasNoNameLine) {
    const std::int64_t queue = library.queue();
    library.setPlaylistEntries(queue, {{"/elsewhere/q.mod", std::nullopt, "", std::nullopt}});
    library.exportM3u(queue, dir.path() / "queue.m3u");
    EXPECT_EQ(readText(dir.path() / "queue.m3u"), "#EXTM3U\n#EXTINF:-1,q.mod\n/elsewhere/q.mod\n");
}

TEST_F(M3uFiles, ExportFailures) {
    const std::int64_t id = library.createPlaylist("p");
    EXPECT_EQ(failureOf([&] { library.exportM3u(id + 1, dir.path() / "x.m3u"); }), "playlist inesistente");
    EXPECT_FALSE(fs::exists(dir.path() / "x.m3u"));
    EXPECT_EQ(failureOf([&] { library.exportM3u(id, dir.path() / "missing" / "x.m3u"); }),
              "impossibile scrivere x.m3u");
}

TEST_F(M3uFiles, ImportKeepsExistingFilesOnce) {
    writeText(dir.path() / "list.m3u", "#EXTM3U\n"
                                       "music/a.mod\n"
                                       "#QUAVERLARK-SUBSONG:2\nmusic/./a.mod\n"
                                       "music/a.mod\n"
                                       "music/gone.mod\n"
                                       "http://example.invalid/stream\n"
                                       "arch.zip/sub/x.mod\n"
                                       "music\n");
    const qz::M3uImportResult result = library.importM3u(dir.path() / "list.m3u");
    EXPECT_EQ(result.name, "list");
    EXPECT_EQ(result.count, 3);
    EXPECT_EQ(result.missing, 3);
    const auto entries = library.playlistEntries(result.id);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].ref, at("music/a.mod"));
    EXPECT_EQ(entries[0].name, at("music/a.mod"));
    EXPECT_FALSE(entries[0].subsong);
    EXPECT_EQ(entries[1].subsong, 1);
    EXPECT_EQ(entries[2].ref, at("arch.zip") + "/sub/x.mod");
    EXPECT_EQ(entries[2].name, at("arch.zip") + " > sub/x.mod");
    EXPECT_EQ(library.playlists().size(), 1u);
}

// A player on Windows writes its relative paths with backslashes; a location that does not exist as
// written is tried again with them as separators.
TEST_F(M3uFiles, ImportReadsBackslashesAsSeparatorsWhenTheLocationIsMissing) {
    fs::create_directories(dir.path() / "lists");
    writeText(dir.path() / "odd\\name.mod", "x");
    writeText(dir.path() / "lists" / "win.m3u", "#EXTM3U\r\n"
                                                "..\\music\\a.mod\r\n"
                                                "../odd\\name.mod\r\n"
                                                "..\\arch.zip\\sub\\x.mod\r\n"
                                                "..\\music\\gone.mod\r\n");
    const qz::M3uImportResult result = library.importM3u(dir.path() / "lists" / "win.m3u");
    EXPECT_EQ(result.count, 3);
    EXPECT_EQ(result.missing, 1);
    const auto entries = library.playlistEntries(result.id);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].ref, at("music/a.mod"));
    EXPECT_EQ(entries[1].ref, at("odd\\name.mod")) << "a name holding a backslash is found as written";
    EXPECT_EQ(entries[2].ref, at("arch.zip") + "/sub/x.mod");
}

// A location the file system cannot even look up is an entry that is not there: the rest of the list
// still comes in.
TEST_F(M3uFiles, LocationsThatCannotBeLookedUpCountAsMissing) {
    std::string deep;
    while (deep.size() < 5000) {
        deep += "folder/";
    }
    const struct {
        const char* what;
        std::string line;
    } cases[] = {
        {"a name part over 255 bytes", std::string(300, 'n') + ".mod"},
        {"a name part over 255 bytes in a folder", "music/" + std::string(4000, 'n') + "/a.mod"},
        {"a path over the system's length", deep + "a.mod"},
        {"backslashes and a long part", "music\\" + std::string(300, 'n') + ".mod"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeText(dir.path() / "long.m3u", "music/a.mod\n" + c.line + "\nmusic/b.mod\n");
        const qz::M3uImportResult result = library.importM3u(dir.path() / "long.m3u");
        EXPECT_EQ(result.count, 2);
        EXPECT_EQ(result.missing, 1);
        const auto entries = library.playlistEntries(result.id);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].ref, at("music/a.mod"));
        EXPECT_EQ(entries[1].ref, at("music/b.mod"));
    }
}

TEST_F(M3uFiles, ImportFailures) {
    writeText(dir.path() / "gone.m3u", "#EXTM3U\n#PLAYLIST:Gone\nmissing.mod\nhttp://example.invalid/a\n");
    writeText(dir.path() / "empty.m3u", "");
    writeText(dir.path() / "utf16.m3u", std::string("\xFF\xFE#\0E\0X\0T\0M\0\x33\0U\0\n\0a\0\n\0", 22));
    writeText(dir.path() / "a", "x");
    writeText(dir.path() / "tab\tname.mod", "x");
    writeText(dir.path() / "tab.m3u", "tab\tname.mod\n");
    EXPECT_EQ(failureOf([&] { library.importM3u(dir.path() / "gone.m3u"); }),
              "nessun brano di gone.m3u si trova su questo computer");
    EXPECT_EQ(failureOf([&] { library.importM3u(dir.path() / "empty.m3u"); }),
              "nessun brano di empty.m3u si trova su questo computer");
    EXPECT_EQ(failureOf([&] { library.importM3u(dir.path() / "utf16.m3u"); }),
              "nessun brano di utf16.m3u si trova su questo computer");
    EXPECT_EQ(failureOf([&] { library.importM3u(dir.path() / "nothing.m3u"); }), "impossibile leggere nothing.m3u");
    fs::create_directory(dir.path() / "folder.m3u");
    EXPECT_EQ(failureOf([&] { library.importM3u(dir.path() / "folder.m3u"); }), "impossibile leggere folder.m3u");
    EXPECT_EQ(failureOf([&] { library.importM3u(dir.path() / "tab.m3u"); }),
              "percorso con tabulazione o a capo, non utilizzabile in una playlist: " + at("tab\tname.mod"));
    EXPECT_TRUE(library.playlists().empty());
}

TEST_F(M3uFiles, ExportAndImportRoundTrip) {
    const std::int64_t id = library.createPlaylist("Round");
    const std::vector<qz::PlaylistEntry> original = {{at("music/b.mod"), 4, "b", std::nullopt},
                                                     {at("music/a.mod"), std::nullopt, "a", std::nullopt},
                                                     {at("arch.zip") + "/in/z.mod", 0, "z", std::nullopt},
                                                     {at("music/a.mod"), 0, "a0", std::nullopt}};
    library.setPlaylistEntries(id, original);
    library.exportM3u(id, dir.path() / "music" / "round.m3u");
    const qz::M3uImportResult result = library.importM3u(dir.path() / "music" / "round.m3u");
    EXPECT_EQ(result.name, "Round");
    EXPECT_EQ(result.missing, 0);
    const auto entries = library.playlistEntries(result.id);
    ASSERT_EQ(entries.size(), original.size());
    for (std::size_t i = 0; i < original.size(); ++i) {
        EXPECT_EQ(entries[i].ref, original[i].ref);
        EXPECT_EQ(entries[i].subsong, original[i].subsong);
    }
}

} // namespace
