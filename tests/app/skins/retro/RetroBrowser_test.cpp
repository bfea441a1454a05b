#include "RetroSkinFixture.h"

#include "skins/SkinText.h"
#include "skins/TextView.h"
#include "skins/retro/BrowserWindow.h"
#include "skins/retro/EntryRow.h"
#include "skins/retro/FooterBar.h"
#include "skins/retro/HelloBody.h"
#include "skins/retro/HelloWindow.h"
#include "skins/retro/IconMenu.h"
#include "skins/retro/PlaylistView.h"
#include "skins/retro/QueueView.h"
#include "skins/retro/ReorderableEntries.h"
#include "skins/retro/Tab.h"
#include "skins/retro/Tabs.h"
#include "skins/retro/TextButton.h"
#include "skins/retro/TitleBar.h"

#include <QMenu>
#include <QScrollArea>

using namespace qz::test;

namespace {

using RetroBrowser = RetroSkinTest;

// Presses a row's number, drags it to the middle of another row and lets go there.
void dragNumber(retro::ReorderableEntries* list, int from, int to) {
    retro::EntryRow* row = list->row(from);
    retro::EntryRow* target = list->row(to);
    const QPoint start = row->handle().center();
    QTest::mousePress(row, Qt::LeftButton, Qt::NoModifier, start);
    const QPoint end = row->mapFromGlobal(target->mapToGlobal(target->rect().center()));
    for (const QPoint at : {start + QPoint(0, 12), end}) {
        QMouseEvent move(QEvent::MouseMove, at, row->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(row, &move);
    }
    QTest::mouseRelease(row, Qt::LeftButton, Qt::NoModifier, end);
}

TEST_F(RetroBrowser, TheTabsFollowTheStoreTheQueueAndTheScan) {
    struct Case {
        const char* name;
        bool store;
        std::vector<std::string> queue;
        bool scanning;
        std::optional<QString> count;
    };
    const std::vector<Case> cases{
        {"no store", false, {"/m/a.mod"}, false, "1"},
        {"empty queue", true, {}, false, std::nullopt},
        {"two entries, scanning", true, {"/m/a.mod", "/m/b.mod"}, true, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        makeController(c.store ? std::make_unique<MemoryLibrary>() : nullptr);
        if (c.store) {
            queueUp(c.queue);
        } else {
            setCollected(c.queue);
            controller->addPaths({"/m"});
        }
        if (c.scanning) {
            controller->browser().setRoot("/music");
        }
        makeSkin();
        showAt(1440, 900);
        retro::Tabs* tabs = skin->browser()->tabs();
        EXPECT_EQ(tabs->queueTab()->label(), texts().queue().toUpper());
        EXPECT_EQ(tabs->queueTab()->count(), c.count);
        EXPECT_TRUE(tabs->queueTab()->isChecked());
        EXPECT_EQ(tabs->libraryTab()->isVisible(), c.store);
        EXPECT_EQ(tabs->playlistsTab()->isVisible(), c.store);
        EXPECT_EQ(tabs->libraryTab()->label(), texts().library().toUpper() + (c.scanning ? "…" : ""));
        EXPECT_EQ(tabs->playlistsTab()->label(), texts().playlistsHeading().toUpper());
        EXPECT_LE(tabs->queueTab()->width(), retro::Tab::maxWidth);
        EXPECT_EQ(tabs->height(), 36);
    }
}

TEST_F(RetroBrowser, TheTabsShowTheirViewsAndThePlaylistsMenuChoosesAndImports) {
    const std::int64_t chip = *controller->createPlaylist("Chip", {Track{"/m/a.mod", "", std::nullopt}});
    const std::int64_t demo = *controller->createPlaylist("Demo & Co");
    showAt(1440, 900);
    retro::Tabs* tabs = skin->browser()->tabs();

    QTest::mouseClick(tabs->libraryTab(), Qt::LeftButton);
    EXPECT_EQ(skin->state().shownView(), retro::View::library);
    EXPECT_TRUE(tabs->libraryTab()->isChecked());
    EXPECT_FALSE(tabs->queueTab()->isChecked());

    skin->state().show(retro::View::playlist, chip);
    QTest::mouseClick(tabs->playlistsTab(), Qt::LeftButton);
    QMenu* menu = tabs->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    const QList<QAction*> entries = menu->actions();
    ASSERT_EQ(entries.size(), 4); // two playlists, a separator, import
    EXPECT_TRUE(entries[0]->text().startsWith("Chip"));
    EXPECT_TRUE(entries[1]->text().startsWith("Demo && Co"));
    EXPECT_TRUE(entries[0]->text().endsWith("1")) << "the count is the entry's detail";
    EXPECT_TRUE(entries[0]->icon().cacheKey() != entries[1]->icon().cacheKey()) << "only the shown one is checked";
    EXPECT_EQ(entries[3]->text(), texts().importM3uMenu());
    EXPECT_EQ(tabs->playlistsTab()->label(), QString("CHIP"));
    EXPECT_TRUE(tabs->playlistsTab()->isChecked());

    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(entries[1]).center());
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(skin->state().shownPlaylist(), demo);
    EXPECT_EQ(skin->browser()->titleBar()->title(), texts().playlist() + " — Demo & Co");
    EXPECT_EQ(skin->browser()->shown(), skin->browser()->playlistView());

    // A cancelled file dialog changes nothing; a chosen file opens the imported playlist and says so.
    for (const bool chosen : {false, true}) {
        SCOPED_TRACE(chosen);
        if (chosen) {
            replies["openFiles"] = embed::ChannelList{"/p/list.m3u8"};
        }
        setCollected({});
        const std::size_t before = dialogs.size();
        QTest::mouseClick(tabs->playlistsTab(), Qt::LeftButton);
        ASSERT_TRUE(tabs->menu() && tabs->menu()->isVisible());
        QAction* import = tabs->menu()->actions().back();
        import->trigger();
        tabs->menu()->close();
        ASSERT_TRUE(processUntil([&] { return dialogs.size() > before; }));
        settle();
        if (chosen) {
            EXPECT_EQ(skin->state().shownPlaylist(), controller->playlists().back().id);
            EXPECT_TRUE(skin->hello()->body()->text().contains("/p/list.m3u8"));
        } else {
            EXPECT_EQ(skin->state().shownPlaylist(), demo);
            EXPECT_EQ(controller->playlists().size(), 2U);
        }
    }
}

TEST_F(RetroBrowser, TheQueueShowsItsRowsFooterAndEmptyTextByStore) {
    for (const bool store : {true, false}) {
        SCOPED_TRACE(store);
        window.reset();
        makeController(store ? std::make_unique<MemoryLibrary>() : nullptr);
        makeSkin();
        showAt(1440, 900);
        retro::QueueView* queue = skin->browser()->queueView();
        EXPECT_EQ(queue->entries()->emptyText()->text(),
                  store ? texts().emptyQueueWithLibrary() : texts().emptyQueue());
        EXPECT_TRUE(queue->entries()->emptyText()->isVisible());
        EXPECT_EQ(queue->footer()->text(), texts().emptyList().toUpper());
        EXPECT_EQ(queue->exportButton()->isVisible(), store);
        EXPECT_FALSE(queue->exportButton()->isEnabled());
        EXPECT_FALSE(queue->clearButton()->isEnabled());

        setCollected({"/m/a.mod", "/m/b.mod", "/m/c.mod"});
        controller->addPaths({"/m"});
        settle();
        EXPECT_FALSE(queue->entries()->emptyText()->isVisible());
        ASSERT_EQ(queue->entries()->rowCount(), 3);
        EXPECT_EQ(queue->footer()->text(), tracksLabel(texts(), 3).toUpper());
        EXPECT_TRUE(queue->clearButton()->isEnabled());
        if (store) {
            EXPECT_TRUE(queue->exportButton()->isEnabled());
        }
        const std::optional<int> current = controller->currentIndex();
        for (int i = 0; i < 3; ++i) {
            retro::EntryRow* row = queue->entries()->row(i);
            EXPECT_EQ(row->number(), QString("0%1").arg(i + 1));
            EXPECT_EQ(row->name(), controller->queue()[i].fileName());
            EXPECT_EQ(row->location(), trackLocation(texts(), controller->queue()[i]));
            EXPECT_EQ(row->isChecked(), current == i);
            EXPECT_EQ(row->height(), retro::EntryRow::rowHeight);
        }

        // The last row's menu: play, add to playlist only with a store and playlists, remove after a
        // separator, which takes away the row whose menu runs.
        if (store) {
            controller->createPlaylist("Chip");
        }
        retro::EntryRow* last = queue->entries()->row(2);
        QTest::mouseClick(last->menu(), Qt::LeftButton);
        QMenu* menu = last->menu()->menu();
        ASSERT_TRUE(menu && menu->isVisible());
        QStringList labels;
        for (QAction* action : menu->actions()) {
            labels << (action->isSeparator() || action->text().isEmpty() ? QString("-") : action->text());
        }
        const QStringList expected =
            store ? QStringList{texts().play(), texts().addToPlaylistMenu(), "-", texts().removeFromQueue()}
                  : QStringList{texts().play(), "-", texts().removeFromQueue()};
        EXPECT_EQ(labels, expected);
        menu->actions().back()->trigger();
        menu->close();
        settle();
        EXPECT_EQ(refsOf(controller->queue()), (std::vector<std::string>{"/m/a.mod", "/m/b.mod"}));
        ASSERT_EQ(queue->entries()->rowCount(), 2);

        fake.clearCalls();
        QTest::mouseClick(queue->entries()->row(1), Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));
        EXPECT_EQ(played(), std::vector<std::string>{"/m/b.mod"});
        settle();
        EXPECT_TRUE(queue->entries()->row(1)->isChecked());
        EXPECT_FALSE(queue->entries()->row(0)->isChecked());
        screenshot(store ? "retro-browser-queue" : "retro-browser-queue-no-library");

        QTest::mouseClick(queue->clearButton(), Qt::LeftButton);
        settle();
        EXPECT_TRUE(controller->queue().empty());
        EXPECT_TRUE(queue->entries()->emptyText()->isVisible());
    }
}

TEST_F(RetroBrowser, DraggingANumberMovesTheEntryAndItsCurrentMark) {
    queueUp({"/m/a.mod", "/m/b.mod", "/m/c.mod", "/m/d.mod"}, 0);
    showAt(1440, 900);
    retro::ReorderableEntries* list = skin->browser()->queueView()->entries();
    struct Case {
        int from;
        int to;
        std::vector<std::string> order;
        int current;
    };
    // The current entry starts as a.mod; each case goes on from the order before it.
    const std::vector<Case> cases{
        {0, 2, {"/m/b.mod", "/m/c.mod", "/m/a.mod", "/m/d.mod"}, 2},
        {3, 0, {"/m/d.mod", "/m/b.mod", "/m/c.mod", "/m/a.mod"}, 3},
        {1, 1, {"/m/d.mod", "/m/b.mod", "/m/c.mod", "/m/a.mod"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from * 10 + c.to);
        dragNumber(list, c.from, c.to);
        settle();
        EXPECT_EQ(refsOf(controller->queue()), c.order);
        EXPECT_EQ(controller->currentIndex(), c.current);
        EXPECT_TRUE(list->row(c.current)->isChecked());
    }
    // Pressing elsewhere on a row never drags it.
    fake.clearCalls();
    retro::EntryRow* row = list->row(0);
    QTest::mousePress(row, Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));
    QMouseEvent move(QEvent::MouseMove, QPoint(200, 150), row->mapToGlobal(QPoint(200, 150)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(row, &move);
    QTest::mouseRelease(row, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    EXPECT_EQ(refsOf(controller->queue())[0], "/m/d.mod");
}

TEST_F(RetroBrowser, ARowShowsWhatItWasLastSyncedWith) {
    const auto en = catalogue("en");
    const auto ja = catalogue("ja");
    const Track whole{"r1", "/m/chip/a.mod", std::nullopt};
    const Track second{"r1", "/m/chip/a.mod", 1};
    const Track other{"r2", "/m/game/b.nsf", std::nullopt};
    struct Step {
        const char* name;
        const AppLocalizations* texts;
        int index;
        Track track;
        bool current;
    };
    const std::vector<Step> steps{
        {"first", en.get(), 0, whole, false},       {"unchanged", en.get(), 0, whole, false},
        {"made current", en.get(), 0, whole, true}, {"moved", en.get(), 4, whole, true},
        {"subsong", en.get(), 4, second, true},     {"language", ja.get(), 4, second, true},
        {"other entry", ja.get(), 4, other, false}, {"back", en.get(), 0, whole, false},
    };
    retro::EntryRow row;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        row.sync(*step.texts, step.index, step.track, step.current);
        EXPECT_EQ(row.index(), step.index);
        EXPECT_EQ(row.number(), QStringLiteral("%1").arg(step.index + 1, 2, 10, QLatin1Char('0')));
        EXPECT_EQ(row.name(), step.track.fileName());
        EXPECT_EQ(row.location(), trackLocation(*step.texts, step.track));
        EXPECT_EQ(row.isChecked(), step.current);
        EXPECT_EQ(row.accessibleName(), row.number() + QLatin1Char(' ') + row.name());
        EXPECT_EQ(row.menu()->accessibleName(), step.texts->more());
    }
}

TEST_F(RetroBrowser, APlaylistShowsItsButtonsRowsAndCurrentEntry) {
    const std::int64_t empty = *controller->createPlaylist("Nothing");
    const std::int64_t full = *controller->createPlaylist(
        "Chip", {Track{"/m/a.mod", "", std::nullopt}, Track{"/m/b.mod", "", 1}, Track{"/m/c.mod", "", std::nullopt}});
    queueUp({"/m/b.mod", "/m/x.mod"}, 0);
    library->lists[library->queueId()][0].subsong = 1;
    controller->restore();
    showAt(1440, 900);
    retro::PlaylistView* view = skin->browser()->playlistView();

    skin->state().show(retro::View::playlist, empty);
    EXPECT_FALSE(view->playButton()->isEnabled());
    EXPECT_FALSE(view->enqueueButton()->isEnabled());
    EXPECT_FALSE(view->exportButton()->isEnabled());
    EXPECT_EQ(view->entries()->emptyText()->text(), texts().emptyPlaylistRetro());
    EXPECT_EQ(view->footer()->text(), tracksLabel(texts(), 0).toUpper());

    skin->state().show(retro::View::playlist, full);
    EXPECT_TRUE(view->playButton()->isEnabled());
    EXPECT_EQ(view->playButton()->label(), texts().play().toUpper());
    ASSERT_EQ(view->entries()->rowCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(view->entries()->row(i)->isChecked(), i == 1) << "the queue plays b.mod, subsong 1";
    }
    settle();
    screenshot("retro-browser-playlist");

    // Enqueueing says how many were new: b.mod's subsong 1 is queued already.
    QTest::mouseClick(view->enqueueButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(controller->queue().size(), 4U);
    EXPECT_TRUE(skin->hello()->body()->text().contains(enqueuedMessage(texts(), 2, 3)));

    dragNumber(view->entries(), 2, 0);
    settle();
    EXPECT_EQ(refsOf(library->lists[full]), (std::vector<std::string>{"/m/c.mod", "/m/a.mod", "/m/b.mod"}));

    fake.clearCalls();
    QTest::mouseClick(view->playButton(), Qt::LeftButton);
    EXPECT_EQ(played(), std::vector<std::string>{"/m/c.mod"});
}

} // namespace
