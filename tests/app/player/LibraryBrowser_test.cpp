#include "MemoryLibrary.h"

#include "support/QtApp.h"

#include "player/LibraryBrowser.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace qz::test;
using namespace std::chrono_literals;

namespace {

LibraryItem item(int number, const QString& entry = QString()) {
    LibraryItem it;
    it.ref = QStringLiteral("/music/t%1.mod").arg(number);
    it.file = entry.isEmpty() ? it.ref : QStringLiteral("/music/pack.zip");
    it.entry = entry;
    it.name = QStringLiteral("t%1.mod").arg(number);
    return it;
}

class LibraryBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 450; ++i) {
            library.items.push_back(item(i));
        }
        library.subfolders = {{"Amiga", "Amiga", 12}};
        QObject::connect(&browser, &LibraryBrowser::changed, [this] { ++notified; });
    }

    // The browser on a library whose folder is set and whose scan has ended.
    void restored() {
        library.rootFolder = "/music";
        browser.restore();
        library.scan = ScanStatus();
        browser.poll();
        library.searches.clear();
        library.folderQueries.clear();
        library.facetQueries.clear();
        library.calls.clear();
        notified = 0;
    }

    MemoryLibrary library;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point(100s);
    LibraryBrowser browser{&library, [this] { return now; }};
    int notified = 0;
};

TEST_F(LibraryBrowserTest, RestoreScansTheFolderAndShowsTheFirstPage) {
    library.rootFolder = "/music";
    browser.restore();
    EXPECT_EQ(browser.root(), "/music");
    EXPECT_TRUE(browser.scan().running);
    EXPECT_EQ(library.count("startScan"), 1);
    ASSERT_EQ(library.searches.size(), 1U);
    EXPECT_EQ(library.searches[0].limit, 200);
    EXPECT_EQ(library.searches[0].offset, 0);
    EXPECT_FALSE(library.searches[0].query.subfolders) << "browsing lists the folder's own tracks";
    EXPECT_TRUE(library.facetQueries.at(0).subfolders);
    EXPECT_EQ(browser.items().size(), 200U);
    EXPECT_EQ(browser.total(), 450);
    EXPECT_EQ(browser.folders().size(), 1U);
    EXPECT_EQ(notified, 1);

    LibraryBrowser withoutFolder(&library);
    library.rootFolder.clear();
    library.scan = ScanStatus();
    withoutFolder.restore();
    EXPECT_FALSE(withoutFolder.scan().running);
    EXPECT_EQ(library.count("startScan"), 1);
}

TEST_F(LibraryBrowserTest, TypingSearchesOnceAfterTheLastKeystroke) {
    restored();
    for (const char* text : {"t", "tu", "tun", "tune", "tunes"}) {
        browser.setText(text);
        EXPECT_TRUE(browser.debounce().isActive());
        EXPECT_EQ(browser.debounce().interval(), 150);
        EXPECT_TRUE(browser.debounce().isSingleShot());
    }
    EXPECT_TRUE(library.searches.empty());
    EXPECT_EQ(notified, 0);
    ASSERT_TRUE(processUntil([&] { return !library.searches.empty(); }));
    EXPECT_FALSE(browser.debounce().isActive());
    ASSERT_EQ(library.searches.size(), 1U);
    EXPECT_EQ(library.searches[0].query.text, "tunes");
    EXPECT_TRUE(library.searches[0].query.subfolders) << "a search looks under the folder too";
    EXPECT_TRUE(library.folderQueries.empty());
    EXPECT_TRUE(browser.folders().empty());
    EXPECT_EQ(notified, 1);

    browser.setText("tunes");
    EXPECT_FALSE(browser.debounce().isActive());
}

TEST_F(LibraryBrowserTest, AnyOtherSearchTakesThePendingText) {
    restored();
    browser.setText("amiga");
    browser.openFolder("Amiga");
    EXPECT_FALSE(browser.debounce().isActive());
    ASSERT_EQ(library.searches.size(), 1U);
    EXPECT_EQ(library.searches[0].query.text, "amiga");
    EXPECT_EQ(library.searches[0].query.folder, "Amiga");
}

TEST_F(LibraryBrowserTest, BlanksKeepBrowsingAndFiltersSearch) {
    restored();
    browser.setText("   ");
    browser.search();
    EXPECT_TRUE(browser.browsing());
    EXPECT_FALSE(library.searches.back().query.subfolders);
    EXPECT_EQ(browser.folders().size(), 1U);

    browser.toggleFormat("ProTracker");
    EXPECT_FALSE(browser.browsing());
    EXPECT_TRUE(library.searches.back().query.subfolders);
    EXPECT_TRUE(browser.folders().empty());
    browser.togglePlatform("amiga");
    browser.togglePlatform("c64");
    EXPECT_EQ(browser.query().platforms, (QStringList{"amiga", "c64"}));
    browser.togglePlatform("amiga");
    EXPECT_EQ(browser.query().platforms, QStringList{"c64"});
    browser.setFilters(QStringList{"SID"}, std::nullopt);
    EXPECT_EQ(browser.query().formats, QStringList{"SID"});
    EXPECT_EQ(browser.query().platforms, QStringList{"c64"});
    browser.openFolder("Amiga/Demos");
    browser.clearFilters();
    EXPECT_TRUE(browser.browsing());
    EXPECT_EQ(browser.query().text, "");
    EXPECT_EQ(browser.query().folder, "Amiga/Demos");
    EXPECT_EQ(notified, 8);
}

TEST_F(LibraryBrowserTest, FoldersNestWithSingleSlashes) {
    restored();
    EXPECT_EQ(browser.subfolderPath("Amiga"), "Amiga");
    EXPECT_TRUE(browser.path().isEmpty());
    browser.openSubfolder("Amiga");
    EXPECT_EQ(browser.subfolderPath("Demos"), "Amiga/Demos");
    browser.openSubfolder("Demos");
    EXPECT_EQ(browser.query().folder, "Amiga/Demos");
    EXPECT_EQ(browser.path(), (QStringList{"Amiga", "Demos"}));
    browser.openFolder("");
    EXPECT_TRUE(browser.path().isEmpty());
}

TEST_F(LibraryBrowserTest, PagesOfTwoHundred) {
    restored();
    browser.search();
    browser.loadMore();
    ASSERT_EQ(library.searches.size(), 2U);
    EXPECT_EQ(library.searches[1].offset, 200);
    EXPECT_EQ(library.searches[1].limit, 200);
    EXPECT_EQ(browser.items().size(), 400U);
    EXPECT_EQ(browser.items()[399].ref, "/music/t399.mod");
    browser.loadMore();
    EXPECT_EQ(library.searches[2].offset, 400);
    EXPECT_EQ(browser.items().size(), 450U);
    browser.loadMore();
    EXPECT_EQ(library.searches.size(), 3U);
}

TEST_F(LibraryBrowserTest, AScanRefreshesAtMostOnceASecondKeepingTheLoadedRows) {
    library.rootFolder = "/music";
    browser.restore();
    browser.loadMore();
    browser.loadMore();
    library.searches.clear();
    notified = 0;

    const struct {
        std::chrono::milliseconds after;
        bool refreshed;
    } ticks[] = {{33ms, false}, {500ms, false}, {999ms, false}, {1000ms, true}, {1033ms, false}, {2100ms, true}};
    const auto started = now;
    std::size_t refreshes = 0;
    for (const auto& tick : ticks) {
        now = started + tick.after;
        library.scan.checked += 10;
        browser.poll();
        refreshes += tick.refreshed ? 1 : 0;
        EXPECT_EQ(library.searches.size(), refreshes) << tick.after.count();
        EXPECT_EQ(browser.scan().checked, library.scan.checked);
    }
    EXPECT_EQ(notified, 6);
    for (const auto& search : library.searches) {
        EXPECT_EQ(search.limit, 450);
    }

    library.scan = ScanStatus{.error = QString("cartella non leggibile")};
    browser.poll();
    EXPECT_EQ(browser.error(), "cartella non leggibile");
    EXPECT_EQ(library.searches.size(), 3U) << "one last refresh when the scan ends";
    browser.poll();
    EXPECT_EQ(library.searches.size(), 3U);
    EXPECT_EQ(library.count("scanStatus"), 8);
}

TEST_F(LibraryBrowserTest, AFewRowsRefreshAsAFullPage) {
    library.items.resize(150);
    library.rootFolder = "/music";
    browser.restore();
    now += 2s;
    browser.poll();
    EXPECT_EQ(library.searches.back().limit, 200);
}

TEST_F(LibraryBrowserTest, ARootChosenDuringAScanWaitsForItsEnd) {
    library.rootFolder = "/music";
    browser.restore();
    browser.openFolder("Amiga");
    browser.setRoot("/other");
    EXPECT_EQ(browser.pendingRoot(), "/other");
    EXPECT_EQ(library.count("cancelScan"), 1);
    EXPECT_EQ(library.count("setRoot"), 0);

    library.scan.running = true;
    browser.poll();
    EXPECT_EQ(library.count("setRoot"), 0);

    library.scan = ScanStatus();
    browser.poll();
    EXPECT_EQ(library.count("setRoot"), 1);
    EXPECT_EQ(browser.root(), "/other");
    EXPECT_EQ(browser.query().folder, "");
    EXPECT_FALSE(browser.pendingRoot().has_value());
    EXPECT_TRUE(browser.scan().running);
    EXPECT_EQ(library.count("startScan"), 2);

    browser.setRoot("/third");
    browser.cancelScan();
    EXPECT_FALSE(browser.pendingRoot().has_value());
    library.scan = ScanStatus();
    browser.poll();
    EXPECT_EQ(browser.root(), "/other");
}

TEST_F(LibraryBrowserTest, TheSameRootRescansAndKeepsTheFolder) {
    restored();
    browser.openFolder("Amiga");
    browser.setRoot("/music");
    EXPECT_EQ(library.count("setRoot"), 0);
    EXPECT_EQ(library.count("startScan"), 1);
    EXPECT_EQ(browser.query().folder, "Amiga");

    library.scan = ScanStatus();
    browser.poll();
    browser.rescan();
    EXPECT_EQ(library.count("startScan"), 2);
}

TEST_F(LibraryBrowserTest, FailuresLandInTheErrorAndAScanClearsIt) {
    restored();
    library.failing = {"facets"};
    library.items.resize(3);
    browser.search();
    EXPECT_EQ(browser.error(), "database bloccato");
    EXPECT_EQ(browser.items().size(), 3U) << "what was read before the failure stays";
    EXPECT_EQ(browser.facets().platforms.size(), 0U);

    library.failing = {"startScan"};
    browser.rescan();
    EXPECT_EQ(browser.error(), "database bloccato");
    EXPECT_FALSE(browser.scan().running);
    library.failing.clear();
    browser.rescan();
    EXPECT_FALSE(browser.error().has_value());
}

// A search that fails is said, never shown as an empty library; the next one that works clears it.
TEST_F(LibraryBrowserTest, AFailedSearchIsNotAnEmptyResult) {
    restored();
    EXPECT_FALSE(browser.searchFailed());
    for (const std::string failing : {"search", "folders", "facets"}) {
        SCOPED_TRACE(failing);
        library.failing = {failing};
        browser.search();
        EXPECT_TRUE(browser.searchFailed());
        EXPECT_EQ(browser.error(), "database bloccato");
        library.failing.clear();
        browser.search();
        EXPECT_FALSE(browser.searchFailed());
    }
}

TEST_F(LibraryBrowserTest, LookupAndAllTracks) {
    restored();
    library.items = {item(1), item(2, "sub/x.mod")};
    EXPECT_EQ(browser.lookup("/music/t2.mod")->entry, "sub/x.mod");
    EXPECT_FALSE(browser.lookup("/music/none.mod").has_value());

    browser.setText("t");
    const std::vector<Track> all = browser.allTracks("Amiga");
    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(all[0].name, "/music/t1.mod");
    EXPECT_EQ(all[1].name, "/music/pack.zip > sub/x.mod");
    EXPECT_EQ(all[1].subsong, std::nullopt);
    ASSERT_EQ(library.searches.size(), 2U);
    EXPECT_EQ(library.searches[0].limit, 0);
    EXPECT_EQ(library.searches[1].limit, 2);
    EXPECT_EQ(library.searches[1].query.folder, "Amiga");
    EXPECT_EQ(library.searches[1].query.text, "t");
    EXPECT_TRUE(library.searches[1].query.subfolders);
}

TEST(LibraryBrowserWithoutLibrary, DoesNothingButNotify) {
    LibraryBrowser browser(nullptr);
    int notified = 0;
    QObject::connect(&browser, &LibraryBrowser::changed, [&] { ++notified; });
    browser.restore();
    browser.search();
    browser.rescan();
    browser.cancelScan();
    browser.setRoot("/music");
    browser.poll();
    browser.loadMore();
    EXPECT_EQ(notified, 4);
    EXPECT_FALSE(browser.lookup("x").has_value());
    EXPECT_TRUE(browser.allTracks().empty());
    EXPECT_EQ(browser.root(), "");
}

} // namespace
