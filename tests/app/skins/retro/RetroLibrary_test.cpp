#include "RetroSkinFixture.h"

#include "app/skins/LibraryItemFixture.h"

#include "l10n/CoreText.h"
#include "skins/OverlayHost.h"
#include "skins/SkinText.h"
#include "skins/TextView.h"
#include "skins/retro/BrowserWindow.h"
#include "skins/retro/ColumnHeader.h"
#include "skins/retro/ConfirmDialog.h"
#include "skins/retro/Crumb.h"
#include "skins/retro/DialogButton.h"
#include "skins/retro/FilterBar.h"
#include "skins/retro/FooterBar.h"
#include "skins/retro/IconButton.h"
#include "skins/retro/IconMenu.h"
#include "skins/retro/LibraryToolbar.h"
#include "skins/retro/LibraryView.h"
#include "skins/retro/Notices.h"
#include "skins/retro/PopUpMenu.h"
#include "skins/retro/ScanProgress.h"
#include "skins/retro/TextButton.h"
#include "skins/retro/TextField.h"
#include "skins/retro/TitleBar.h"

#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>

using namespace qz::test;

namespace {

using Part = retro::LibraryList::Part;

// Whether a check entry shows its mark: the mark is the entry's icon.
bool marked(const QAction* action) {
    const QImage image = action->icon().pixmap(16, 16).toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                return true;
            }
        }
    }
    return false;
}

// The menu's entries: label, "*" when marked, the detail after a tab; "-" for a separator.
QStringList entriesOf(const QMenu* menu) {
    QStringList entries;
    for (const QAction* action : menu->actions()) {
        entries << (action->text().isEmpty() ? QString("-") : action->text() + (marked(action) ? "*" : ""));
    }
    return entries;
}

class RetroLibrary : public RetroSkinTest {
protected:
    // The library tab on a music folder whose scan has ended, holding the tracks given.
    void openLibrary(int tracks, int width = 1440) {
        scannedFolder(*library, *controller, tracks);
        showAt(width, 900);
        skin->state().show(retro::View::library);
        settle();
    }

    retro::LibraryView* view() { return skin->browser()->libraryView(); }
    retro::LibraryList* list() { return view()->list(); }

    std::vector<QString> keys() {
        std::vector<QString> all;
        for (const auto& row : list()->rows().rows()) {
            all.push_back(row.key);
        }
        return all;
    }

    // Clicks where a person would: on a row's part in the list.
    void click(int row, Part part) {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, list()->partRect(row, part).center());
        settle();
    }

    // Opens a pop-up menu and clicks its entry at the index; the menu stays open.
    void choose(retro::PopUpMenu* popUp, int entry) {
        if (!popUp->menu() || !popUp->menu()->isVisible()) {
            QTest::mouseClick(popUp, Qt::LeftButton);
        }
        QMenu* menu = popUp->menu();
        ASSERT_TRUE(menu && menu->isVisible());
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                          menu->actionGeometry(menu->actions().at(entry)).center());
        settle();
    }

    // What the view says from now on, caught before it reaches the bubble, where it would last only
    // the test's short notice time.
    std::shared_ptr<QStringList> recordNotices() {
        auto said = std::make_shared<QStringList>();
        new retro::Notices(view(), [said](const QString& text) { said->append(text); });
        return said;
    }
};

TEST_F(RetroLibrary, ShowsItsThreeStatesByLibraryAndFolder) {
    const struct {
        const char* label;
        bool store;
        QString root;
        int state;
    } cases[] = {
        {"no library", false, "", 0},
        {"no folder", true, "", 1},
        {"a folder", true, "/music", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        window.reset();
        makeController(c.store ? std::make_unique<MemoryLibrary>() : nullptr);
        if (c.store) {
            library->rootFolder = c.root;
            controller->browser().restore();
        }
        makeSkin();
        showAt(1440, 900);
        skin->state().show(retro::View::library);
        settle();
        EXPECT_EQ(skin->browser()->shown(), view());
        EXPECT_EQ(view()->unavailable()->isVisible(), c.state == 0);
        EXPECT_EQ(view()->emptyLibrary()->isVisible(), c.state == 1);
        EXPECT_EQ(view()->toolbar()->isVisible(), c.state == 2);
        EXPECT_EQ(skin->browser()->titleBar()->title(),
                  c.root.isEmpty() ? texts().library() : texts().library() + " — music");
        if (c.state == 0) {
            EXPECT_EQ(view()->unavailable()->text(), texts().libraryUnavailable());
        }
        if (c.state == 1) {
            EXPECT_EQ(view()->chooseFolderButton()->label(), texts().chooseFolderButton().toUpper());
            EXPECT_TRUE(view()->chooseFolderButton()->isEnabled());
        }
    }
    // Restoring a folder scans it: the progress counts and the stop button takes the rescan's place.
    EXPECT_TRUE(view()->scanProgress()->isVisible());
    EXPECT_EQ(view()->scanProgress()->text(), texts().scanCounting(0).toUpper());
    EXPECT_TRUE(view()->filterBar()->stopButton()->isVisible());
    EXPECT_FALSE(view()->filterBar()->rescanButton()->isVisible());
    EXPECT_EQ(view()->emptyText()->text(), texts().scanningFolder());
    EXPECT_EQ(view()->header()->columns().size(), 4U);
    EXPECT_EQ(view()->header()->columns()[0].label, texts().columnName().toUpper());
}

TEST_F(RetroLibrary, TheFilterMenusCheckWhatTheQueryHoldsAndChangeIt) {
    library->facetCounts.platforms = {{"amiga", "Amiga", 13}, {"c64", "C64", 1200}};
    library->facetCounts.formats = {{"XM", "XM", 4}, {"MOD", "MOD", 9}, {"", "", 2}};
    openLibrary(3);
    retro::FilterBar* bar = view()->filterBar();
    LibraryBrowser& browser = controller->browser();
    const QString amiga = platformLabel(texts(), "amiga", "Amiga");
    const QString c64 = platformLabel(texts(), "c64", "C64");
    EXPECT_EQ(bar->platformMenu()->accessibleName(), texts().allPlatforms());

    const struct {
        const char* label;
        retro::PopUpMenu* popUp;
        int entry;
        QStringList platforms;
        QStringList formats;
        QString shown;
        QStringList entries;
    } steps[] = {
        {"one platform",
         bar->platformMenu(),
         2,
         {"amiga"},
         {},
         amiga,
         {texts().allPlatforms(), "-", amiga + "\t13*", c64 + "\t" + formatCount(texts(), 1200)}},
        {"a second one",
         bar->platformMenu(),
         3,
         {"amiga", "c64"},
         {},
         amiga + " +1",
         {texts().allPlatforms(), "-", amiga + "\t13*", c64 + "\t" + formatCount(texts(), 1200) + "*"}},
        {"every platform",
         bar->platformMenu(),
         0,
         {},
         {},
         texts().allPlatforms(),
         {texts().allPlatforms() + "*", "-", amiga + "\t13", c64 + "\t" + formatCount(texts(), 1200)}},
        {"the unknown format, by count last",
         bar->formatMenu(),
         4,
         {},
         {""},
         texts().unknownFormat(),
         {texts().allFormats(), "-", "MOD\t9", "XM\t4", texts().unknownFormat() + "\t2*"}},
        {"every format",
         bar->formatMenu(),
         0,
         {},
         {},
         texts().allFormats(),
         {texts().allFormats() + "*", "-", "MOD\t9", "XM\t4", texts().unknownFormat() + "\t2"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        choose(step.popUp, step.entry);
        EXPECT_EQ(browser.query().platforms, step.platforms);
        EXPECT_EQ(browser.query().formats, step.formats);
        ASSERT_TRUE(step.popUp->menu() && step.popUp->menu()->isVisible()) << "check entries keep it open";
        EXPECT_EQ(entriesOf(step.popUp->menu()), step.entries);
        EXPECT_EQ(step.popUp->accessibleName(), step.shown);
        step.popUp->menu()->close();
    }

    // A chosen platform the facets no longer hold still names the menu, but has no entry.
    browser.togglePlatform("nes");
    settle();
    EXPECT_EQ(bar->platformMenu()->accessibleName(), platformLabel(texts(), "nes", "nes"));
    QTest::mouseClick(bar->platformMenu(), Qt::LeftButton);
    EXPECT_EQ(entriesOf(bar->platformMenu()->menu()),
              (QStringList{texts().allPlatforms(), "-", amiga + "\t13", c64 + "\t" + formatCount(texts(), 1200)}));
}

// The next page is asked for once the end is nearer than 400 pixels, and not again while pending.
TEST_F(RetroLibrary, PagesLoadOnceNearTheEnd) {
    openLibrary(450);
    ASSERT_EQ(controller->browser().items().size(), 200U);
    EXPECT_EQ(keys().back(), "more");
    EXPECT_EQ(list()->rows().rows().back().row.title, texts().moreTracks(250));
    QScrollBar* bar = list()->verticalScrollBar();
    const std::size_t searches = library->searches.size();
    for (const int left : {400, 1000}) {
        bar->setValue(bar->maximum() - left);
        settle();
        EXPECT_FALSE(view()->loadPending());
        EXPECT_EQ(library->searches.size(), searches) << left << " px left";
    }
    bar->setValue(bar->maximum() - 399);
    EXPECT_TRUE(view()->loadPending());
    bar->setValue(bar->maximum());
    bar->setValue(bar->maximum() - 10);
    EXPECT_EQ(library->searches.size(), searches) << "nothing before the frame ends";
    settle();
    EXPECT_FALSE(view()->loadPending());
    ASSERT_EQ(library->searches.size(), searches + 1);
    EXPECT_EQ(library->searches.back().offset, 200);
    EXPECT_EQ(controller->browser().items().size(), 400U);

    bar->setValue(bar->maximum());
    settle();
    ASSERT_EQ(controller->browser().items().size(), 450U);
    EXPECT_NE(keys().back(), "more") << "all loaded";
    bar->setValue(bar->maximum() - 1);
    settle();
    EXPECT_EQ(library->searches.size(), searches + 2);
}

TEST_F(RetroLibrary, ANewQueryStartsAtTheTopAndLoadingMoreKeepsThePlace) {
    openLibrary(450);
    QScrollBar* bar = list()->verticalScrollBar();
    const int middle = bar->maximum() / 2;
    bar->setValue(middle);
    controller->browser().loadMore();
    settle();
    EXPECT_EQ(bar->value(), middle);

    // Typing searches after the pause, and the list is back at the top.
    QTest::keyClicks(view()->toolbar()->searchField()->edit(), "t1");
    EXPECT_EQ(controller->browser().query().text, "t1");
    ASSERT_TRUE(processUntil([&] { return !controller->browser().debounce().isActive(); }));
    settle();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(view()->toolbar()->clearButton()->isVisible());

    bar->setValue(bar->maximum() / 2);
    const int kept = bar->value();
    controller->browser().search(true);
    settle();
    EXPECT_EQ(bar->value(), kept) << "a refresh of the same query";
    QTest::mouseClick(view()->toolbar()->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(view()->toolbar()->searchField()->edit()->text().isEmpty());
    ASSERT_TRUE(processUntil([&] { return !controller->browser().debounce().isActive(); }));
    settle();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(view()->toolbar()->clearButton()->isVisible());
}

TEST_F(RetroLibrary, TheFooterCountsAndEnqueuesAllButSaysNothingOfALibraryFailure) {
    const struct {
        const char* label;
        std::vector<LibraryFacet> folders;
        int tracks;
        QString text;
        QString footer;
        bool enabled;
    } cases[] = {
        {"folders and tracks",
         {{"A", "A", 3}, {"B", "B", 1}},
         3,
         "",
         texts().folders(2) + " · " + tracksLabel(texts(), 3),
         true},
        {"only folders", {{"A", "A", 3}}, 0, "", texts().folders(1), true},
        {"nothing", {}, 0, "", tracksLabel(texts(), 0), false},
        {"a search", {{"A", "A", 3}}, 3, "t", texts().tracksFound(3), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        window.reset();
        makeController(std::make_unique<MemoryLibrary>());
        library->subfolders = c.folders;
        makeSkin();
        openLibrary(c.tracks);
        controller->browser().setText(c.text);
        controller->browser().search();
        settle();
        EXPECT_EQ(view()->footer()->text(), c.footer.toUpper());
        EXPECT_EQ(view()->enqueueAllButton()->isEnabled(), c.enabled);
        EXPECT_EQ(view()->enqueueAllButton()->toolTip(),
                  c.text.isEmpty() ? texts().enqueueFolderTooltip() : texts().enqueueResultsTooltip());
    }

    // The last case's three results: queued and said; again, already queued; then, with the library
    // failing to save the queue or to list the tracks, the view says nothing of its own.
    const std::shared_ptr<QStringList> said = recordNotices();
    QTest::mouseClick(view()->enqueueAllButton(), Qt::LeftButton);
    EXPECT_EQ(controller->queue().size(), 3U);
    QTest::mouseClick(view()->enqueueAllButton(), Qt::LeftButton);
    EXPECT_EQ(*said, (QStringList{enqueuedMessage(texts(), 3, 3), enqueuedMessage(texts(), 0, 3)}));
    controller->removeTrack(2);
    controller->removeTrack(1);
    said->clear();

    library->failing = {"setEntries"};
    QTest::mouseClick(view()->enqueueAllButton(), Qt::LeftButton);
    EXPECT_TRUE(controller->message().has_value()) << "the controller's message tells the failure";
    library->failing = {"search"};
    controller->addPaths({});
    QTest::mouseClick(view()->enqueueAllButton(), Qt::LeftButton);
    EXPECT_EQ(*said, QStringList());
    controller->refresh();
    settle();
    EXPECT_TRUE(view()->errorText()->isVisible());
    EXPECT_EQ(view()->errorText()->text(), coreMessage(texts(), QString("database bloccato")));
}

// With a library the rows and the footer offer a playlist menu even before any playlist exists: its
// last entry names a new one.
TEST_F(RetroLibrary, RowsAndFooterOfferAPlaylistMenuWithOrWithoutPlaylists) {
    openLibrary(2);
    for (const bool playlists : {false, true}) {
        SCOPED_TRACE(playlists);
        if (playlists) {
            ASSERT_TRUE(controller->createPlaylist(QStringLiteral("Mix")).has_value());
            controller->refresh();
            settle();
        }
        EXPECT_TRUE(list()->delegate().playlists());
        EXPECT_FALSE(list()->partRect(0, Part::playlist).isEmpty());
        ASSERT_TRUE(view()->addAllMenu()->isVisibleTo(view()));
        QTest::mouseClick(view()->addAllMenu(), Qt::LeftButton);
        QMenu* menu = view()->addAllMenu()->menu();
        ASSERT_TRUE(menu && menu->isVisible());
        EXPECT_EQ(entriesOf(menu).size(), playlists ? 3 : 1);
        EXPECT_EQ(menu->actions().back()->text(), texts().newPlaylistMenu());
        menu->close();
        settle();
    }
}

TEST_F(RetroLibrary, RowsOpenPlayExpandAndEnqueue) {
    library->items.push_back(libraryItem(100, 3));
    library->items.back().durations = {30.0, std::nullopt, 90.0};
    library->items.back().startSubsong = 2;
    library->items.back().author = "Composer";
    library->subfolders = {{"Amiga", "Amiga", 12}, {"pack.lha", "pack.lha", 2}};
    openLibrary(2);
    ASSERT_EQ(keys(), (std::vector<QString>{"d:Amiga", "d:pack.lha", "t:/music/t100.nsf", "t:/music/t0.nsf",
                                            "t:/music/t1.nsf"}));
    const retro::LibraryModel& rows = list()->rows();
    EXPECT_FALSE(rows.row(0).archive);
    EXPECT_TRUE(rows.row(1).archive);
    EXPECT_EQ(rows.row(0).format, tracksLabel(texts(), 12));
    EXPECT_EQ(rows.row(2).detail, "Composer · " + texts().subsongs(3));
    EXPECT_TRUE(rows.row(2).hasArrow());
    EXPECT_FALSE(rows.row(3).hasArrow());
    EXPECT_EQ(rows.row(3).format, "NSF");
    EXPECT_TRUE(list()->partRect(3, Part::arrow).isEmpty());

    // Expanding, once with the library answering and once failing: the durations come from it.
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing);
        library->failing = failing ? std::set<std::string>{"track"} : std::set<std::string>{};
        click(2, Part::arrow);
        ASSERT_EQ(rows.rowCount(), 8);
        EXPECT_EQ(keys()[3], "s:/music/t100.nsf#0");
        EXPECT_EQ(rows.row(3).title, texts().subsongLabel(1));
        EXPECT_EQ(rows.row(5).title, texts().startSubsongRetro(3));
        EXPECT_EQ(rows.row(3).duration, failing ? std::nullopt : std::optional<double>(30.0));
        EXPECT_EQ(rows.row(4).duration, std::nullopt);
        EXPECT_EQ(rows.row(3).indent, 34);
        EXPECT_TRUE(rows.row(2).expanded);
        click(2, Part::arrow);
        ASSERT_EQ(rows.rowCount(), 5);
    }
    library->failing.clear();
    click(2, Part::arrow);

    // A subsong row plays that subsong; its track row is selected with it.
    click(4, Part::row);
    ASSERT_FALSE(controller->queue().empty());
    EXPECT_EQ(controller->queue().back().subsong, 1);
    EXPECT_TRUE(rows.row(4).selected);
    EXPECT_TRUE(rows.row(2).selected);
    EXPECT_FALSE(rows.row(3).selected);

    // A whole-file entry marks the subsong the engine reports.
    click(2, Part::row);
    EXPECT_EQ(controller->queue().back().subsong, std::nullopt);
    setStatus(PlaybackState::playing, 2, 3);
    controller->refresh();
    settle();
    EXPECT_TRUE(rows.row(5).selected);
    EXPECT_FALSE(rows.row(4).selected);
    screenshot("retro-library-rows");

    const std::size_t queued = controller->queue().size();
    const std::shared_ptr<QStringList> said = recordNotices();
    click(3, Part::add);
    EXPECT_EQ(controller->queue().size(), queued + 1);
    EXPECT_EQ(controller->queue().back().subsong, 0);
    EXPECT_EQ(*said, QStringList{enqueuedMessage(texts(), 1, 1)});

    click(0, Part::row);
    EXPECT_EQ(controller->browser().query().folder, "Amiga");
    const std::vector<retro::Crumb*> crumbs = view()->toolbar()->crumbs();
    ASSERT_EQ(crumbs.size(), 2U);
    EXPECT_EQ(crumbs[0]->label(), "music");
    EXPECT_FALSE(crumbs[0]->current());
    EXPECT_TRUE(crumbs[1]->current());
    EXPECT_EQ(crumbs[1]->label(), "Amiga");
    QTest::mouseClick(view()->toolbar()->upButton(), Qt::LeftButton);
    EXPECT_EQ(controller->browser().query().folder, "");
    settle();
    EXPECT_FALSE(view()->toolbar()->upButton()->isEnabled());
}

// The progress reads the counts while the walk goes on, then the checked files, and "stopping" while a
// new folder waits for the old scan to end.
TEST_F(RetroLibrary, TheScanProgressSaysHowFarTheScanIs) {
    ScanStatus counting;
    counting.running = true;
    counting.counting = true;
    counting.total = 37;
    ScanStatus checking = counting;
    checking.counting = false;
    checking.checked = 12;
    checking.changed = 3;
    checking.tracks = 9;
    ScanStatus stopping = checking;
    stopping.running = false;
    const struct {
        const char* label;
        ScanStatus scan;
        QString text;
    } cases[] = {
        {"counting", counting, texts().scanCounting(37)},
        {"checking", checking, texts().scanProgressShort(12, 3, 37, 9)},
        {"stopping", stopping, texts().scanStopping()},
    };
    retro::ScanProgress progress;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        progress.sync(texts(), c.scan);
        EXPECT_EQ(progress.text(), c.text.toUpper());
    }
}

// Choosing the folder again empties the search, the filters and the expanded tracks and scans anew.
TEST_F(RetroLibrary, ChoosingTheFolderAgainClearsTheQueryAndRescans) {
    library->items.push_back(libraryItem(100, 3));
    openLibrary(1);
    click(0, Part::arrow);
    ASSERT_EQ(list()->rows().rowCount(), 5);
    QTest::keyClicks(view()->toolbar()->searchField()->edit(), "t");
    controller->browser().togglePlatform("nes");
    settle();
    const int scans = library->count("startScan");
    replies["openFolder"] = std::string("/music");
    QTest::mouseClick(view()->filterBar()->folderButton(), Qt::LeftButton);
    ASSERT_TRUE(processUntil([&] { return library->count("startScan") > scans; }));
    settle();
    EXPECT_TRUE(view()->toolbar()->searchField()->edit()->text().isEmpty());
    EXPECT_TRUE(controller->browser().query().text.isEmpty());
    EXPECT_TRUE(controller->browser().query().platforms.isEmpty());
    EXPECT_EQ(controller->browser().root(), "/music");
    EXPECT_TRUE(view()->scanProgress()->isVisible());
    library->scan = ScanStatus();
    controller->refresh();
    settle();
    EXPECT_EQ(keys(), (std::vector<QString>{"t:/music/t100.nsf", "t:/music/t0.nsf"})) << "no track expanded";
}

// Another folder replaces the music folder only when the question is answered with its change
// button; until then the search, the filters, the expanded track and the root stay as they were.
TEST_F(RetroLibrary, AnotherFolderIsTakenOnlyWhenTheQuestionIsConfirmed) {
    library->items.push_back(libraryItem(100, 3));
    openLibrary(1);
    click(0, Part::arrow);
    QTest::keyClicks(view()->toolbar()->searchField()->edit(), "t");
    controller->browser().togglePlatform("nes");
    settle();
    const int rows = list()->rows().rowCount();
    const int scans = library->count("startScan");
    replies["openFolder"] = std::string("/chips/Spectrum");
    const struct {
        const char* answer;
        std::function<void(retro::ConfirmDialog*)> give;
        bool changes;
    } answers[] = {
        {"cancel", [](retro::ConfirmDialog* dialog) { dialog->cancelButton()->click(); }, false},
        {"a tap outside",
         [](retro::ConfirmDialog* dialog) {
             QTest::mouseClick(OverlayHost::of(dialog), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
         },
         false},
        {"change", [](retro::ConfirmDialog* dialog) { dialog->confirmButton()->click(); }, true},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.answer);
        QTest::mouseClick(view()->filterBar()->folderButton(), Qt::LeftButton);
        retro::ConfirmDialog* dialog = nullptr;
        ASSERT_TRUE(processUntil([&] { return (dialog = window->findChild<retro::ConfirmDialog*>()) != nullptr; }));
        const QString title = texts().changeFolderTitle();
        const QString message = texts().changeFolderMessage("Spectrum", "music");
        QStringList shown;
        for (const QWidget* child : dialog->findChildren<QWidget*>()) {
            if (const auto* text = dynamic_cast<const TextView*>(child)) {
                shown << text->text();
            }
        }
        EXPECT_TRUE(shown.contains(title) && shown.contains(message)) << shown.join(" / ").toStdString();
        EXPECT_EQ(dialog->confirmButton()->label(), texts().change());
        EXPECT_EQ(library->count("startScan"), scans) << "nothing changes while the question is open";
        a.give(dialog);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
        EXPECT_EQ(window->findChild<retro::ConfirmDialog*>(), nullptr);
        const LibraryBrowser& browser = controller->browser();
        if (a.changes) {
            ASSERT_TRUE(processUntil([&] { return library->count("startScan") > scans; }));
            EXPECT_EQ(browser.root(), "/chips/Spectrum");
            EXPECT_TRUE(view()->toolbar()->searchField()->edit()->text().isEmpty());
            EXPECT_TRUE(browser.query().platforms.isEmpty());
        } else {
            EXPECT_EQ(browser.root(), "/music");
            EXPECT_EQ(library->count("startScan"), scans);
            EXPECT_EQ(view()->toolbar()->searchField()->edit()->text(), "t");
            EXPECT_EQ(browser.query().platforms, QStringList{"nes"});
            EXPECT_EQ(list()->rows().rowCount(), rows) << "the track stays expanded";
        }
    }
}

// The view as a person sees it, in English and German, saved for looking at.
TEST_F(RetroLibrary, Screenshots) {
    library->subfolders = {{"Amiga", "Amiga", 412}, {"demos.lha", "demos.lha", 36}};
    const struct {
        const char* platform;
        const char* title;
        const char* author;
        int subsongs;
    } tunes[] = {
        {"amiga", "Enigma", "Phenomena", 1},
        {"c64", "Commando", "Rob Hubbard", 3},
        {"pc", "", "", 1},
        {"nes", "Overworld", "K. Kondo", 12},
    };
    int number = 0;
    for (const auto& tune : tunes) {
        LibraryItem item = libraryItem(number++, tune.subsongs);
        item.platform = tune.platform;
        item.title = tune.title;
        item.author = tune.author;
        item.format = tune.subsongs > 1 ? "SID" : "MOD";
        item.durations = {95.0, 40.0, std::nullopt};
        library->items.push_back(item);
    }
    library->facetCounts.platforms = {{"amiga", "Amiga", 300}, {"c64", "C64", 112}};
    openLibrary(0);
    click(3, Part::arrow);
    click(4, Part::row);
    controller->browser().rescan();
    library->scan.counting = false;
    library->scan.total = 300;
    library->scan.checked = 120;
    library->scan.changed = 4;
    library->scan.tracks = 96;
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        provideAppLocalizations(window.get(), std::shared_ptr<const AppLocalizations>(catalogue(language)));
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(window.get(), &change);
        controller->refresh();
        settle();
        EXPECT_EQ(view()->filterBar()->folderButton()->label(), texts().folderButton().toUpper());
        EXPECT_EQ(view()->scanProgress()->text(), texts().scanProgressShort(120, 4, 300, 96).toUpper());
        screenshot(std::string("retro-library-wide-") + language);
    }
    // One column, the window narrow: the browser is as wide as the desk; a folder two levels down.
    controller->browser().openFolder("Amiga/Demos");
    showAt(1000, 900);
    const std::vector<retro::Crumb*> crumbs = view()->toolbar()->crumbs();
    ASSERT_EQ(crumbs.size(), 3U);
    EXPECT_EQ(crumbs[2]->label(), "Demos");
    EXPECT_TRUE(crumbs[2]->current());
    screenshot("retro-library-narrow-de");

    library->rootFolder.clear();
    controller->browser().restore();
    settle();
    EXPECT_TRUE(view()->emptyLibrary()->isVisible());
    screenshot("retro-library-choose-folder-de");
}

} // namespace
