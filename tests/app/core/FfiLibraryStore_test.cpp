/*
 * Checks how the store turns C++ calls into C library calls and C answers into C++ values, with
 * the engine library replaced by a scripted fake. A test scripts a result under the C function's
 * name, runs a store method, then compares the decoded value, the exception or the recorded calls.
 * The fake is one shared instance, so the fixture resets it before opening a new store, and a
 * script must be in place before the method that reads it runs. Recorded calls are JSON arrays
 * that start with the function's name, and a correct library pointer appears in them as the text
 * "handle".
 */
#include "app/fakecore/FakeCoreControl.h"

#include "core/CoreException.h"
#include "core/DecodeError.h"
#include "core/FfiLibraryStore.h"

#include <gtest/gtest.h>

#include <functional>

using nlohmann::json;
using qz::test::FakeCore;

namespace {

class FfiLibraryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset goes first: a zero left under qz_library_open by an earlier test would make open
        // throw, and a reset after open would erase the call that OpensTheDefaultDatabase looks
        // for.
        fake.reset();
        store = FfiLibraryStore::open();
    }

    // Clears the log before the operation, so the qz_library_open call from SetUp is not in the
    // result. Scripted results stay in place.
    json callsDuring(const std::function<void()>& operation) {
        fake.clearCalls();
        operation();
        return fake.calls();
    }

    FakeCore& fake = FakeCore::instance();
    std::unique_ptr<FfiLibraryStore> store;
};

// The null in durations counts as an element, so the list has three of them, as many as subsongs
// says.
const char* libraryTrack =
    R"({"ref":"/m/a.sid","file":"/m/a.sid","entry":"","name":"a.sid","folder":"c64","backend":"sid","format":"PSID","player":"","platform":"c64","platformName":"Commodore 64","title":"A","author":"B","subsongs":3,"startSubsong":0,"duration":null,"durations":[120.0,null,30.5]})";

TEST_F(FfiLibraryStoreTest, OpensTheDefaultDatabase) {
    // A null path asks for the default database. The whole log is compared, so opening must make
    // this one call and nothing else.
    EXPECT_EQ(fake.calls(), json::parse(R"([["qz_library_open", null]])"));
    // Zero makes the fake return a null handle.
    fake.setNumber("qz_library_open", 0);
    try {
        FfiLibraryStore::open();
        FAIL() << "opened without a database";
    } catch (const CoreException& e) {
        // There is no handle to ask for a last error, and the fake's error text is empty after the
        // reset, so this message has to come from the application's side.
        EXPECT_EQ(e.message(), "impossibile aprire il database della libreria");
    }
    fake.setText("qz_library_default_database", "/home/u/.local/share/quaverlark/library.db");
    EXPECT_EQ(FfiLibraryStore::defaultDatabase(), "/home/u/.local/share/quaverlark/library.db");
}

TEST_F(FfiLibraryStoreTest, PassesQueriesAsTheLibraryReadsThem) {
    fake.setText("qz_library_search", R"({"total":0,"tracks":[]})");
    fake.setText("qz_library_facets", R"({"platforms":[],"formats":[]})");
    fake.setText("qz_library_folders", "[]");
    // The text must arrive with its spaces untrimmed, the platforms joined by a line feed, and the
    // false as 0.
    const LibraryQuery query{" chip  ", {"amiga", "c64"}, {"MOD"}, "demos/1992", false};
    // search takes the limit before the offset but the C function takes the offset first, so 200,
    // 400 arrives as 400, 200. When no offset is given, 0 is sent.
    EXPECT_EQ(
        callsDuring([&] { store->search(query, 200, 400); }),
        json::array({{"qz_library_search", "handle", " chip  ", "amiga\nc64", "MOD", "demos/1992", 0, 400, 200}}));
    // Empty sets are empty texts, never null pointers.
    EXPECT_EQ(callsDuring([&] { store->search(LibraryQuery{}, 50); }),
              json::array({{"qz_library_search", "handle", "", "", "", "", 1, 0, 50}}));
    // Facets and folders get the same four texts as a search, without the subfolder flag and the
    // paging.
    EXPECT_EQ(callsDuring([&] { store->facets(query); }),
              json::array({{"qz_library_facets", "handle", " chip  ", "amiga\nc64", "MOD", "demos/1992"}}));
    EXPECT_EQ(callsDuring([&] { store->folders(query); }),
              json::array({{"qz_library_folders", "handle", " chip  ", "amiga\nc64", "MOD", "demos/1992"}}));
}

TEST_F(FfiLibraryStoreTest, DecodesWhatTheLibraryAnswers) {
    // The joined string is a temporary that ends with this statement; that is enough because the
    // fake stores its own copy.
    fake.setText("qz_library_search", (std::string(R"({"total":41,"tracks":[)") + libraryTrack + "]}").c_str());
    fake.setText(
        "qz_library_facets",
        R"({"platforms":[{"id":"c64","name":"Commodore 64","count":41}],"formats":[{"name":"PSID","count":41}]})");
    fake.setText("qz_library_folders", R"([{"name":"Hubbard","count":12},{"name":"Galway","count":3}])");
    fake.setText("qz_library_track", libraryTrack);
    fake.setText("qz_library_playlists", R"([{"id":2,"name":"Chip","count":4}])");
    fake.setText(
        "qz_library_playlist_entries",
        R"([{"ref":"/m/a.sid","subsong":1,"name":"/m/a.sid","track":null},{"ref":"/m/b.mod","subsong":null,"name":"/m/b.mod","track":null}])");
    fake.setText("qz_library_playlist_import", R"({"id":9,"name":"list","count":3,"missing":2})");
    fake.setText("qz_library_root", "/home/me/Music");
    fake.setText("qz_library_setting", "retro");

    const LibraryPage page = store->search({}, 1);
    const LibraryFacets facets = store->facets({});
    const std::vector<LibraryFacet> folders = store->folders({});
    const std::optional<LibraryItem> item = store->track("/m/a.sid");
    const std::vector<PlaylistInfo> playlists = store->playlists();
    const std::vector<Track> entries = store->entries(2);
    const PlaylistImport imported = store->importPlaylist("/home/me/list.m3u8");
    const QString root = store->root();
    const QString skin = store->setting("app.skin");
    // Overwrites the fake's texts after the last read and before the first check. A result that
    // still pointed into the library's memory would now read "#####" instead of "retro".
    fake.scribble();

    // The total is the number the library reports, not the length of the list: 41 against one
    // track.
    EXPECT_EQ(page.total, 41);
    ASSERT_EQ(page.tracks.size(), 1u);
    EXPECT_EQ(page.tracks[0].platformName, "Commodore 64");
    EXPECT_EQ(facets.platforms[0].count, 41);
    ASSERT_EQ(folders.size(), 2u);
    // A folder answer has a name but no id, so the name must fill both fields.
    EXPECT_EQ(folders[0].id, "Hubbard");
    EXPECT_EQ(folders[0].name, "Hubbard");
    EXPECT_EQ(folders[0].count, 12);
    ASSERT_TRUE(item.has_value());
    // The null duration keeps its place; dropping it would give 2 and shift the third subsong's
    // 30.5 onto the second.
    EXPECT_EQ(item->durations.size(), 3u);
    EXPECT_EQ(playlists[0].name, "Chip");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].subsong, 1);
    // A null subsong must stay distinct from 0, which is a valid subsong index.
    EXPECT_EQ(entries[1].subsong, std::nullopt);
    EXPECT_EQ(imported.missing, 2);
    EXPECT_EQ(root, "/home/me/Music");
    EXPECT_EQ(skin, "retro");
    EXPECT_EQ(fake.callsOf("qz_library_setting")[0], json::parse(R"(["qz_library_setting", "handle", "app.skin"])"));
}

// An empty text means that the track is not known, while a null pointer would mean a failure. The
// inner check tests the returned value and the outer one that qz_library_last_error was not
// called.
TEST_F(FfiLibraryStoreTest, UnknownTrackIsNoneWithoutFailure) {
    fake.setText("qz_library_track", "");
    EXPECT_EQ(callsDuring([&] { EXPECT_EQ(store->track("/m/unknown.mod"), std::nullopt); }),
              json::array({{"qz_library_track", "handle", "/m/unknown.mod"}}));
}

// Each entry becomes one line of subsong, ref and name with tabs between them, and lines are
// joined by a line feed with none at the end. A missing subsong leaves the first field empty, so
// that line starts with a tab. Tabs and line feeds inside a field would break this layout and are
// replaced by spaces, while a carriage return passes unchanged.
TEST_F(FfiLibraryStoreTest, WritesEntriesAsTabSeparatedLines) {
    const struct {
        const char* label;
        std::vector<Track> tracks;
        const char* lines;
    } cases[] = {
        {"empty list", {}, ""},
        {"whole file", {{"C:\\a.mod", "C:\\a.mod", std::nullopt}}, "\tC:\\a.mod\tC:\\a.mod"},
        {"subsongs and order",
         {{"/m/a.sid", "/m/a.sid", 2}, {"/m/p.lha#x.mod", "/m/p.lha > x.mod", 0}},
         "2\t/m/a.sid\t/m/a.sid\n0\t/m/p.lha#x.mod\t/m/p.lha > x.mod"},
        {"tabs and line feeds become spaces",
         {{"/m/a\tb", "odd\tname\nhere\r", std::nullopt}},
         "\t/m/a b\todd name here\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The whole list travels in a single call, and an empty list is still sent, as an empty
        // text.
        EXPECT_EQ(callsDuring([&] { store->setEntries(7, c.tracks); }),
                  json::array({{"qz_library_playlist_set_entries", "handle", 7, c.lines}}));
    }
}

TEST_F(FfiLibraryStoreTest, NegativeResultsAndNullTextsThrowTheLibrarysMessage) {
    // Each case names the exact call expected, the way that function reports failure (text true
    // for a null pointer, false for a negative number) and the method that triggers it. The id
    // 5,000,000,002 does not fit in 32 bits; cut to that size it would arrive as 705,032,706.
    const struct {
        const char* label;
        json call;
        bool text;
        std::function<void(FfiLibraryStore&)> operation;
    } cases[] = {
        {"set root",
         {"qz_library_set_root", "handle", "/m/M\u00FAsica"},
         false,
         [](auto& s) { s.setRoot(QString::fromUtf8("/m/M\u00FAsica")); }},
        {"scan", {"qz_library_scan", "handle"}, false, [](auto& s) { s.startScan(); }},
        {"create", {"qz_library_playlist_create", "handle", "Chip"}, false, [](auto& s) { s.createPlaylist("Chip"); }},
        {"rename",
         {"qz_library_playlist_rename", "handle", 2, "Chip"},
         false,
         [](auto& s) { s.renamePlaylist(2, "Chip"); }},
        {"delete",
         {"qz_library_playlist_delete", "handle", 5'000'000'002LL},
         false,
         [](auto& s) { s.deletePlaylist(5'000'000'002LL); }},
        {"queue", {"qz_library_queue", "handle"}, false, [](auto& s) { s.queueId(); }},
        {"set entries",
         {"qz_library_playlist_set_entries", "handle", 1, ""},
         false,
         [](auto& s) { s.setEntries(1, {}); }},
        {"export",
         {"qz_library_playlist_export", "handle", 2, "/o.m3u8"},
         false,
         [](auto& s) { s.exportPlaylist(2, "/o.m3u8"); }},
        {"set setting",
         {"qz_library_set_setting", "handle", "app.volume", "0.5"},
         false,
         [](auto& s) { s.setSetting("app.volume", "0.5"); }},
        {"playlists", {"qz_library_playlists", "handle"}, true, [](auto& s) { s.playlists(); }},
        {"entries",
         {"qz_library_playlist_entries", "handle", 5'000'000'002LL},
         true,
         [](auto& s) { s.entries(5'000'000'002LL); }},
        {"import",
         {"qz_library_playlist_import", "handle", "/x.m3u"},
         true,
         [](auto& s) { s.importPlaylist("/x.m3u"); }},
        // A failed query is never read as an empty library.
        {"search",
         {"qz_library_search", "handle", "", "", "", "", 1, 0, 50},
         true,
         [](auto& s) { s.search(LibraryQuery{}, 50); }},
        {"facets", {"qz_library_facets", "handle", "", "", "", ""}, true, [](auto& s) { s.facets(LibraryQuery{}); }},
        {"folders", {"qz_library_folders", "handle", "", "", "", ""}, true, [](auto& s) { s.folders(LibraryQuery{}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Removes the failure scripted for the previous case. The store opened in SetUp stays
        // usable, because a reset does not change the address that serves as its handle.
        fake.reset();
        // Has to follow the reset, which clears the error text.
        fake.setError("scansione in corso");
        const std::string function = c.call[0];
        if (c.text) {
            fake.setText(function.c_str(), nullptr);
        } else {
            fake.setNumber(function.c_str(), -1);
        }
        try {
            c.operation(*store);
            // This failure does not end the test, so the log is still checked below and the
            // remaining cases still run.
            ADD_FAILURE() << "no failure";
        } catch (const CoreException& e) {
            EXPECT_EQ(e.message(), "scansione in corso");
        }
        const json calls = fake.calls();
        // Stops before the indexing below if a call is missing. Exactly two calls are allowed: the
        // failed one, then the request for its message on the same handle.
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0], c.call);
        EXPECT_EQ(calls[1], json::parse(R"(["qz_library_last_error", "handle"])"));
    }
}

// Only numbers below zero are failures, so 0 is a valid playlist id. An id of 5,000,000,000 must
// come back whole; through a 32-bit type it would turn into 705,032,704.
TEST_F(FfiLibraryStoreTest, ResultsOfZeroAndAboveAreSuccess) {
    fake.setNumber("qz_library_playlist_create", 0);
    EXPECT_EQ(store->createPlaylist("First"), 0);
    fake.setNumber("qz_library_playlist_create", 5'000'000'000LL);
    EXPECT_EQ(store->createPlaylist("Big"), 5'000'000'000LL);
    fake.setNumber("qz_library_queue", 1);
    EXPECT_EQ(store->queueId(), 1);
    fake.setNumber("qz_library_set_setting", 0);
    // A log with this single entry also shows that a success does not ask for the last error.
    EXPECT_EQ(callsDuring([&] { store->setSetting("app.skin", "retro"); }),
              json::array({{"qz_library_set_setting", "handle", "app.skin", "retro"}}));
    EXPECT_EQ(callsDuring([&] { store->renamePlaylist(5'000'000'000LL, QString::fromUtf8("M\u00FAsica")); }),
              json::array({{"qz_library_playlist_rename", "handle", 5'000'000'000LL, "M\u00FAsica"}}));
}

TEST_F(FfiLibraryStoreTest, ReadsTheScanStatusAndItsErrorOnlyWhenFlagged) {
    // An unscripted record is 32 zero bytes, so the flags are false, the counts are 0 and no error
    // text is requested.
    EXPECT_EQ(callsDuring([&] {
                  const ScanStatus none = store->scanStatus();
                  EXPECT_FALSE(none.running);
                  EXPECT_FALSE(none.counting);
                  EXPECT_EQ(none.total, 0);
                  EXPECT_EQ(none.tracks, 0);
                  EXPECT_EQ(none.error, std::nullopt);
              }),
              json::parse(R"([["qz_library_scan_status", "handle"]])"));

    std::array<unsigned char, 32> record{};
    // The first six words are, in order, running, counting, total, checked, changed and tracks.
    // The counts all differ, so a field read at a wrong offset shows up.
    const std::int32_t words[] = {1, 0, 120, 80, 12, 95, 4, 1};
    for (std::size_t i = 0; i < 8; ++i) {
        FakeCore::put<std::int32_t>(record, 4 * i, words[i]);
    }
    fake.setRecord("qz_library_scan_status", record);
    // The error of a scan comes through the library's last error, not from the record, which holds
    // only numbers.
    fake.setError("cartella non trovata");
    const ScanStatus status = store->scanStatus();
    EXPECT_TRUE(status.running);
    EXPECT_FALSE(status.counting);
    EXPECT_EQ(status.total, 120);
    EXPECT_EQ(status.checked, 80);
    EXPECT_EQ(status.changed, 12);
    EXPECT_EQ(status.tracks, 95);
    EXPECT_EQ(status.error, "cartella non trovata");
}

// Answers that arrive but have the wrong shape raise DecodeError, not CoreException. Nothing is
// converted leniently: an object is not a list of one, 1.0 is not an integer count and "1" is not
// a number.
TEST_F(FfiLibraryStoreTest, RefusesAnswersOfAnotherShape) {
    fake.setText("qz_library_folders", R"({"name":"a","count":1})");
    EXPECT_THROW(store->folders({}), DecodeError);
    fake.setText("qz_library_folders", R"([{"name":"a","count":1.0}])");
    EXPECT_THROW(store->folders({}), DecodeError);
    fake.setText("qz_library_playlists", R"({"id":1})");
    EXPECT_THROW(store->playlists(), DecodeError);
    fake.setText("qz_library_search", R"({"total":"1","tracks":[]})");
    EXPECT_THROW(store->search({}, 10), DecodeError);
}

TEST_F(FfiLibraryStoreTest, DisposeClosesTheLibraryOnce) {
    EXPECT_EQ(callsDuring([&] { store->dispose(); }), json::parse(R"([["qz_library_close", "handle"]])"));
    // Destroying a store that was already disposed must not close the library a second time.
    EXPECT_TRUE(callsDuring([&] { store.reset(); }).empty());
}

} // namespace
