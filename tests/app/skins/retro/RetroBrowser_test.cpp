#include "RetroSkinFixture.h"

#include "skins/SkinText.h"
#include "skins/TextView.h"
#include "skins/OverlayHost.h"
#include "skins/retro/BrowserWindow.h"
#include "skins/retro/ConfirmDialog.h"
#include "skins/retro/DialogButton.h"
#include "skins/retro/EntryRow.h"
#include "skins/retro/FooterBar.h"
#include "skins/retro/HelloBody.h"
#include "skins/retro/HelloWindow.h"
#include "skins/retro/IconMenu.h"
#include "skins/retro/NameDialog.h"
#include "skins/retro/PlaylistView.h"
#include "skins/retro/QueueView.h"
#include "skins/retro/ReorderableEntries.h"
#include "skins/retro/SubsongDialog.h"
#include "skins/retro/Tab.h"
#include "skins/retro/Tabs.h"
#include "skins/retro/TextButton.h"
#include "skins/retro/TextField.h"
#include "skins/retro/TitleBar.h"

#include <QLineEdit>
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

// The menu that the row's more button opens, and the entry of it (or of a submenu) with that label.
QMenu* openRowMenu(retro::EntryRow* row) {
    QTest::mouseClick(row->menu(), Qt::LeftButton);
    return row->menu()->menu();
}

QAction* entryLabelled(QMenu* menu, const QString& label) {
    for (QAction* action : menu->actions()) {
        if (action->text() == label) {
            return action;
        }
        if (action->menu() != nullptr) {
            if (QAction* inner = entryLabelled(action->menu(), label)) {
                return inner;
            }
        }
    }
    return nullptr;
}

// Types into the open name dialog and submits; an empty answer cancels it.
void answerName(QWidget* window, const std::optional<QString>& name) {
    auto* dialog = window->findChild<retro::NameDialog*>();
    ASSERT_NE(dialog, nullptr);
    if (name) {
        dialog->field()->edit()->setText(*name);
        QTest::keyClick(dialog->field()->edit(), Qt::Key_Return);
    } else {
        OverlayHost::of(dialog)->dismiss();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChild<retro::NameDialog*>(), nullptr);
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
    ASSERT_EQ(entries.size(), 5); // two playlists, a separator, new playlist, import
    EXPECT_TRUE(entries[0]->text().startsWith("Chip"));
    EXPECT_TRUE(entries[1]->text().startsWith("Demo && Co"));
    EXPECT_TRUE(entries[0]->text().endsWith("1")) << "the count is the entry's detail";
    EXPECT_TRUE(entries[0]->icon().cacheKey() != entries[1]->icon().cacheKey()) << "only the shown one is checked";
    EXPECT_EQ(entries[3]->text(), texts().newPlaylistMenu());
    EXPECT_EQ(entries[4]->text(), texts().importM3uMenu());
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
        EXPECT_EQ(queue->saveButton()->isVisible(), store);
        EXPECT_FALSE(queue->exportButton()->isEnabled());
        EXPECT_FALSE(queue->saveButton()->isEnabled());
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
            EXPECT_TRUE(queue->saveButton()->isEnabled());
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

        // The last row's menu: play, subsong, add to playlist only with a store, remove after a
        // separator, which takes away the row whose menu runs.
        retro::EntryRow* last = queue->entries()->row(2);
        QTest::mouseClick(last->menu(), Qt::LeftButton);
        QMenu* menu = last->menu()->menu();
        ASSERT_TRUE(menu && menu->isVisible());
        QStringList labels;
        for (QAction* action : menu->actions()) {
            labels << (action->isSeparator() || action->text().isEmpty() ? QString("-") : action->text());
        }
        const QStringList expected =
            store ? QStringList{texts().play(), texts().subsongMenu(), texts().addToPlaylistMenu(), "-",
                                texts().removeFromQueue()}
                  : QStringList{texts().play(), texts().subsongMenu(), "-", texts().removeFromQueue()};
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
    EXPECT_TRUE(view->renameButton()->isEnabled());
    EXPECT_TRUE(view->deleteButton()->isEnabled());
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

// Both new-playlist entries ask for a name: the playlists menu's makes an empty playlist and shows it
// without a notice; a row's makes one of its entry and says so. Cancelling makes nothing.
TEST_F(RetroBrowser, TheNewPlaylistEntriesAskForANameAndCreate) {
    queueUp({"/m/a.mod", "/m/b.mod"});
    showAt(1440, 900);
    retro::Tabs* tabs = skin->browser()->tabs();
    const struct {
        const char* label;
        bool fromRow;
        std::optional<QString> name;
    } cases[] = {{"menu, cancelled", false, std::nullopt},
                 {"menu", false, "Fresh"},
                 {"row, cancelled", true, std::nullopt},
                 {"row", true, "From row"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        skin->state().show(retro::View::queue);
        settle();
        const std::size_t before = controller->playlists().size();
        if (c.fromRow) {
            QMenu* menu = openRowMenu(skin->browser()->queueView()->entries()->row(1));
            ASSERT_NE(menu, nullptr);
            QAction* entry = entryLabelled(menu, texts().newPlaylistMenu());
            ASSERT_NE(entry, nullptr) << "offered even before there are playlists";
            entry->trigger();
            menu->close();
        } else {
            QTest::mouseClick(tabs->playlistsTab(), Qt::LeftButton);
            ASSERT_NE(tabs->menu(), nullptr);
            QAction* entry = entryLabelled(tabs->menu(), texts().newPlaylistMenu());
            ASSERT_NE(entry, nullptr);
            entry->trigger();
            tabs->menu()->close();
        }
        auto* dialog = window->findChild<retro::NameDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->field()->hint(), texts().playlistNameHint());
        answerName(window.get(), c.name);
        settle();
        if (!c.name) {
            EXPECT_EQ(controller->playlists().size(), before);
            continue;
        }
        ASSERT_EQ(controller->playlists().size(), before + 1);
        const PlaylistInfo made = controller->playlists().back();
        EXPECT_EQ(made.name, *c.name);
        if (c.fromRow) {
            EXPECT_EQ(refsOf(library->lists[made.id]), std::vector<std::string>{"/m/b.mod"});
            EXPECT_EQ(skin->state().notice(), createdPlaylistMessage(texts(), *c.name, 1));
            EXPECT_EQ(skin->state().shownView(), retro::View::queue);
        } else {
            EXPECT_TRUE(library->lists[made.id].empty());
            EXPECT_EQ(skin->state().shownPlaylist(), made.id);
            EXPECT_EQ(tabs->playlistsTab()->label(), c.name->toUpper());
            EXPECT_EQ(skin->state().notice(), std::nullopt) << "no notice";
        }
    }
}

TEST_F(RetroBrowser, TheQueueIsSavedAsAPlaylistUnderTheNameGiven) {
    queueUp({"/m/a.mod", "/m/b.mod"});
    showAt(1440, 900);
    retro::QueueView* queue = skin->browser()->queueView();
    EXPECT_EQ(queue->saveButton()->label(), texts().saveAsPlaylistMenu().toUpper());
    QTest::mouseClick(queue->saveButton(), Qt::LeftButton);
    auto* dialog = window->findChild<retro::NameDialog*>();
    ASSERT_NE(dialog, nullptr);
    answerName(window.get(), "  Kept  ");
    settle();
    ASSERT_EQ(controller->playlists().size(), 1U);
    EXPECT_EQ(controller->playlists()[0].name, "Kept");
    EXPECT_EQ(refsOf(library->lists[controller->playlists()[0].id]), (std::vector<std::string>{"/m/a.mod", "/m/b.mod"}));
    EXPECT_EQ(skin->state().notice(), texts().playlistSaved("Kept"));
}

// Rename offers the name to change; delete asks first and, confirmed, takes the browser back to the
// queue.
TEST_F(RetroBrowser, APlaylistIsRenamedAndDeletedThroughItsDialogs) {
    const std::int64_t id = *controller->createPlaylist("Old", tracks({"/m/a.mod"}));
    showAt(1440, 900);
    skin->state().show(retro::View::playlist, id);
    retro::PlaylistView* view = skin->browser()->playlistView();
    EXPECT_EQ(view->renameButton()->label(), texts().renameMenu().toUpper());
    QTest::mouseClick(view->renameButton(), Qt::LeftButton);
    auto* naming = window->findChild<retro::NameDialog*>();
    ASSERT_NE(naming, nullptr);
    EXPECT_EQ(naming->field()->edit()->selectedText(), "Old");
    answerName(window.get(), "New");
    settle();
    EXPECT_EQ(controller->playlists()[0].name, "New");
    EXPECT_EQ(skin->browser()->tabs()->playlistsTab()->label(), "NEW");

    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        QTest::mouseClick(view->deleteButton(), Qt::LeftButton);
        auto* asking = window->findChild<retro::ConfirmDialog*>();
        ASSERT_NE(asking, nullptr);
        EXPECT_EQ(asking->confirmButton()->label(), texts().delete_());
        QTest::mouseClick(yes ? asking->confirmButton() : asking->cancelButton(), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
        EXPECT_EQ(controller->playlists().size(), yes ? 0U : 1U);
        EXPECT_EQ(skin->state().shownView(), yes ? retro::View::queue : retro::View::playlist);
    }
}

// A subsong that another entry of the list has is refused with a notice; a library failure is left to
// the controller's message; an unknown count takes the number typed.
TEST_F(RetroBrowser, ASubsongChangeTellsARefusalButNotALibraryFailure) {
    queueUp({"/m/a.nsf", "/m/a.nsf"});
    library->lists[library->queueId()][0].subsong = 0;
    controller->restore();
    showAt(1440, 900);
    retro::ReorderableEntries* entries = skin->browser()->queueView()->entries();
    const struct {
        const char* label;
        const char* typed;
        bool failing;
        std::optional<int> subsong;
        bool refused;
    } cases[] = {
        {"another entry has it", "1", false, std::nullopt, true},
        {"does not fit", "2147483648", false, std::nullopt, false},
        {"accepted", "7", false, 6, false},
        {"the library fails", "9", true, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Whatever the bubble said before has ended.
        QTest::qWait(2 * noticeTime.count());
        ASSERT_EQ(skin->state().notice(), std::nullopt);
        if (c.failing) {
            library->failing = {"setEntries"};
        }
        QMenu* menu = openRowMenu(entries->row(1));
        ASSERT_NE(menu, nullptr);
        entryLabelled(menu, texts().subsongMenu())->trigger();
        menu->close();
        auto* dialog = window->findChild<retro::SubsongDialog*>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(dialog->field(), nullptr) << "the count is not known";
        dialog->field()->edit()->setText(c.typed);
        QTest::keyClick(dialog->field()->edit(), Qt::Key_Return);
        if (OverlayHost* host = OverlayHost::of(dialog); host != nullptr && host->isVisible()) {
            host->dismiss();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
        library->failing.clear();
        EXPECT_EQ(controller->queue()[0].subsong, 0) << "the other entry stays";
        if (!c.failing) {
            EXPECT_EQ(controller->queue()[1].subsong, c.subsong);
        }
        EXPECT_EQ(skin->state().notice(), c.refused ? std::optional(texts().entryExistsRetro()) : std::nullopt);
        EXPECT_EQ(controller->message().has_value(), c.failing);
        if (c.failing) {
            EXPECT_EQ(skin->hello()->body()->text(), *controller->message());
        }
    }
}

// Adding to a playlist says how many were new, but nothing of its own when the library failed.
TEST_F(RetroBrowser, AddingToAPlaylistSaysNothingOfItsOwnWhenTheLibraryFailed) {
    queueUp({"/m/a.mod"});
    controller->createPlaylist("Mix");
    showAt(1440, 900);
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing);
        // Whatever the bubble said before has ended.
        QTest::qWait(2 * noticeTime.count());
        ASSERT_EQ(skin->state().notice(), std::nullopt);
        library->failing = failing ? std::set<std::string>{"setEntries"} : std::set<std::string>{};
        QMenu* menu = openRowMenu(skin->browser()->queueView()->entries()->row(0));
        ASSERT_NE(menu, nullptr);
        entryLabelled(menu, "Mix")->trigger();
        menu->close();
        library->failing.clear();
        EXPECT_EQ(skin->state().notice(),
                  failing ? std::nullopt : std::optional(addedToPlaylistMessage(texts(), "Mix", 1, 1)));
        EXPECT_EQ(controller->message().has_value(), failing);
    }
}

} // namespace
