#include "library/Library.h"

#include "engine/library/LibraryRows.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace {

using qz::test::makeTrack;
using qz::test::pairs;
using qz::test::RowWriter;
using qz::test::TempDir;

std::vector<std::string> refs(const qz::LibrarySearchResult& result) {
    std::vector<std::string> list;
    for (const qz::LibraryTrack& track : result.tracks) {
        list.push_back(track.ref);
    }
    return list;
}

class LibrarySearch : public ::testing::Test {
protected:
    void add(const qz::LibraryTrack& track) { rows.add(track); }

    qz::LibraryQuery query(std::string text = "") {
        qz::LibraryQuery q;
        q.text = std::move(text);
        return q;
    }

    TempDir dir;
    qz::Library library{dir.path() / "library.db"};
    RowWriter rows{dir.path() / "library.db"};
};

// A library opened on rows already there reads its index from the moment it opens; whatever is
// written after that, by another connection or by its own, still shows in its first search.
TEST_F(LibrarySearch, TheFirstSearchAfterOpeningSeesEveryWrite) {
    for (int i = 0; i < 50; ++i) {
        add(makeTrack("/r/" + std::to_string(i), "x", "Turrican " + std::to_string(i)));
    }
    rows.commit();
    {
        qz::Library reopened{dir.path() / "library.db"};
        EXPECT_EQ(reopened.search(query("turrican")).total, 50);
    }
    {
        qz::Library reopened{dir.path() / "library.db"};
        add(makeTrack("/r/late", "x", "Turrican late"));
        rows.commit();
        EXPECT_EQ(reopened.search(query("turrican")).total, 51);
    }
    {
        qz::Library reopened{dir.path() / "library.db"};
        reopened.setRoot(dir.path()); // another root empties the index
        EXPECT_EQ(reopened.search(query("turrican")).total, 0);
    }
}

TEST_F(LibrarySearch, WordsMatchAcrossTheFourColumns) {
    qz::LibraryTrack byAuthor = makeTrack("/r/1", "x", "Turrican");
    byAuthor.author = "Chris Hülsbeck";
    add(byAuthor);
    add(makeTrack("/r/2", "chris/games", "Ambient"));
    add(makeTrack("/r/x_y.mod", "", "Plain"));
    add(makeTrack("/r/100%.mod", "", "Full"));
    add(makeTrack("/r/back\\slash", "", "Slash"));
    add(makeTrack("/r/xzy.mod", "", "Other"));
    add(makeTrack("/r/1000.mod", "", "Thousand"));
    rows.commit();

    const struct {
        const char* text;
        std::vector<std::string> refs;
    } cases[] = {
        {"", {"/r/100%.mod", "/r/1000.mod", "/r/back\\slash", "/r/x_y.mod", "/r/xzy.mod", "/r/2", "/r/1"}},
        {"  \t\n ", {"/r/100%.mod", "/r/1000.mod", "/r/back\\slash", "/r/x_y.mod", "/r/xzy.mod", "/r/2", "/r/1"}},
        {"CHRIS", {"/r/2", "/r/1"}},       // author or folder, ASCII case ignored
        {"  chris   turrican ", {"/r/1"}}, // every word must match, columns may differ
        {"hülsbeck", {"/r/1"}},            // UTF-8 matches exactly
        {"HÜLSBECK", {}},                  // only ASCII letters fold: Ü is not ü
        {"x_y", {"/r/x_y.mod"}},           // "_" is not a wildcard
        {"100%", {"/r/100%.mod"}},         // "%" is not a wildcard
        {"k\\s", {"/r/back\\slash"}},      // the escape character itself
        {"games ambient", {"/r/2"}},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        const qz::LibrarySearchResult result = library.search(query(c.text));
        EXPECT_EQ(refs(result), c.refs) << c.text;
        EXPECT_EQ(result.total, static_cast<std::int32_t>(c.refs.size())) << c.text;
    }
}

TEST_F(LibrarySearch, PlatformAndFormatListsAndTheFolderSubtree) {
    add(makeTrack("/r/a", "music", "", "amiga", "MOD"));
    add(makeTrack("/r/b", "music/rock", "", "pc", "S3M"));
    add(makeTrack("/r/c", "music/rock/old", "", "pc", "XM"));
    add(makeTrack("/r/d", "musicals", "", "", "MOD"));
    add(makeTrack("/r/e", "music rock", "", "amiga", "MOD"));
    add(makeTrack("/r/f", "music.old", "", "amiga", "MOD"));
    add(makeTrack("/r/g", "Music", "", "amiga", "MOD"));
    add(makeTrack("/r/h", "music0", "", "amiga", "MOD"));
    add(makeTrack("/r/i", "", "", "amiga", "MOD"));
    rows.commit();

    const struct {
        std::vector<std::string> platforms;
        std::vector<std::string> formats;
        std::string folder;
        bool recursive;
        std::vector<std::string> refs;
    } cases[] = {
        {{}, {}, "music", true, {"/r/a", "/r/b", "/r/c"}},
        {{}, {}, "music", false, {"/r/a"}},
        {{}, {}, "music/", true, {}},
        {{}, {}, "", false, {"/r/i"}},
        {{"pc"}, {}, "", true, {"/r/b", "/r/c"}},
        {{""}, {}, "", true, {"/r/d"}},
        {{"pc", "amiga"}, {"XM", "MOD"}, "music", true, {"/r/a", "/r/c"}},
        {{}, {"mod"}, "", true, {}},
    };
    for (const auto& c : cases) {
        qz::LibraryQuery q;
        q.platforms = c.platforms;
        q.formats = c.formats;
        q.folder = c.folder;
        q.recursive = c.recursive;
        const auto result = library.search(q);
        EXPECT_EQ(refs(result), c.refs) << c.folder;
        EXPECT_EQ(result.total, static_cast<std::int32_t>(c.refs.size())) << c.folder;
    }
}

TEST_F(LibrarySearch, PagesFollowFolderNameThenReference) {
    // Folder and name ignore ASCII case; the reference breaks ties byte by byte.
    add(makeTrack("/r/2/B.mod", "b"));
    add(makeTrack("/r/1/a.mod", "b"));
    add(makeTrack("/r/3/A.mod", "B"));
    add(makeTrack("/r/0/c.mod", "a"));
    add(makeTrack("/r/9/z.mod", ""));
    rows.commit();
    const std::vector<std::string> all = {"/r/9/z.mod", "/r/0/c.mod", "/r/1/a.mod", "/r/3/A.mod", "/r/2/B.mod"};

    const struct {
        std::int32_t offset;
        std::int32_t limit;
        std::size_t first;
        std::size_t count;
    } cases[] = {{0, 200, 0, 5}, {0, 2, 0, 2},  {2, 2, 2, 2}, {4, 2, 4, 1}, {5, 2, 0, 0},
                 {9, 2, 0, 0},   {-3, 2, 0, 2}, {0, 0, 0, 0}, {0, -1, 0, 0}};
    for (const auto& c : cases) {
        qz::LibraryQuery q;
        q.offset = c.offset;
        q.limit = c.limit;
        const auto result = library.search(q);
        EXPECT_EQ(result.total, 5) << c.offset << "/" << c.limit;
        const std::vector<std::string> expected(all.begin() + static_cast<long>(c.first),
                                                all.begin() + static_cast<long>(c.first + c.count));
        EXPECT_EQ(refs(result), expected) << c.offset << "/" << c.limit;
    }
    const auto page = library.search(query());
    EXPECT_EQ(page.tracks[1].folder, "a");
    EXPECT_EQ(page.tracks[1].name, "c.mod");
}

TEST_F(LibrarySearch, EachFacetLeavesOutItsOwnFilter) {
    add(makeTrack("/r/1", "x", "", "amiga", "MOD"));
    add(makeTrack("/r/2", "x", "", "amiga", "XM"));
    add(makeTrack("/r/3", "x", "", "pc", "xm"));
    add(makeTrack("/r/4", "x", "", "pc", "S3M"));
    add(makeTrack("/r/5", "x", "", "pc", "MOD"));
    add(makeTrack("/r/6", "y", "", "c64", "SID"));
    rows.commit();

    qz::LibraryQuery all;
    auto counts = library.facets(all);
    EXPECT_EQ(pairs(counts.platforms), (std::vector<std::pair<std::string, int>>{{"pc", 3}, {"amiga", 2}, {"c64", 1}}));
    ASSERT_EQ(counts.formats.size(), 5u);
    EXPECT_EQ(pairs(counts.formats)[0], (std::pair<std::string, int>{"MOD", 2}));
    EXPECT_EQ(pairs(counts.formats)[1], (std::pair<std::string, int>{"S3M", 1}));
    EXPECT_EQ(pairs(counts.formats)[2], (std::pair<std::string, int>{"SID", 1}));
    EXPECT_EQ(counts.formats[3].value.size() + counts.formats[4].value.size(), 4u); // XM and xm, adjacent

    qz::LibraryQuery amiga;
    amiga.platforms = {"amiga"};
    counts = library.facets(amiga);
    EXPECT_EQ(counts.platforms.size(), 3u);
    EXPECT_EQ(pairs(counts.formats), (std::vector<std::pair<std::string, int>>{{"MOD", 1}, {"XM", 1}}));

    qz::LibraryQuery mod;
    mod.formats = {"MOD"};
    mod.folder = "x";
    counts = library.facets(mod);
    EXPECT_EQ(pairs(counts.platforms), (std::vector<std::pair<std::string, int>>{{"amiga", 1}, {"pc", 1}}));
    EXPECT_EQ(counts.formats.size(), 4u);
}

TEST_F(LibrarySearch, FoldersCountWholeSubtrees) {
    add(makeTrack("/r/1", "x"));
    add(makeTrack("/r/2", "x/y"));
    add(makeTrack("/r/3", "x/y/z"));
    add(makeTrack("/r/4", "x/w", "Wanted"));
    add(makeTrack("/r/5", ""));
    add(makeTrack("/r/6", "beta"));
    add(makeTrack("/r/7", "Alpha/deep"));
    add(makeTrack("/r/8", "alpha2"));
    add(makeTrack("/r/9", "x0"));
    rows.commit();

    qz::LibraryQuery q;
    EXPECT_EQ(pairs(library.folders(q)), (std::vector<std::pair<std::string, int>>{
                                             {"Alpha", 1}, {"alpha2", 1}, {"beta", 1}, {"x", 4}, {"x0", 1}}));
    q.folder = "x";
    EXPECT_EQ(pairs(library.folders(q)), (std::vector<std::pair<std::string, int>>{{"w", 1}, {"y", 2}}));
    q.folder = "x/y/z";
    EXPECT_TRUE(library.folders(q).empty());
    q.folder = "";
    q.text = "wanted";
    EXPECT_EQ(pairs(library.folders(q)), (std::vector<std::pair<std::string, int>>{{"x", 1}}));
}

} // namespace
