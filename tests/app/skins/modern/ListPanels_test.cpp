#include "SkinFixture.h"

#include "skins/OverlayHost.h"
#include "skins/TextView.h"
#include "skins/modern/Aside.h"
#include "skins/modern/ConfirmDialog.h"
#include "skins/modern/DialogButton.h"
#include "skins/modern/EntryDelegate.h"
#include "skins/modern/ListActions.h"
#include "skins/modern/MessageBar.h"
#include "skins/modern/NameDialog.h"
#include "skins/modern/PlaylistPanel.h"
#include "skins/modern/QueuePanel.h"
#include "skins/modern/RadioOption.h"
#include "skins/modern/ReorderableList.h"
#include "skins/modern/SmallButton.h"
#include "skins/modern/SubsongDialog.h"
#include "skins/modern/TextField.h"

#include <QLineEdit>
#include <QPointer>

using namespace qz::test;

namespace {

using Refs = std::vector<std::string>;

class ListPanels : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        modern::MessageBar::setDuration(60000);
    }
    void TearDown() override {
        modern::MessageBar::setDuration(2000);
        SkinTest::TearDown();
    }

    modern::QueuePanel* queuePanel() { return skin->aside()->queue(); }
    QString bar() { return modern::MessageBar::of(skin)->text(); }

    // The point in the middle of a row's handle, or of its title.
    static QPoint handleOf(modern::ReorderableList* list, int row) {
        return modern::EntryDelegate::handleRect(list->visualRect(list->model()->index(row, 0))).center();
    }
    static QPoint bodyOf(modern::ReorderableList* list, int row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        return {rect.center().x(), rect.center().y()};
    }
    static void drag(modern::ReorderableList* list, QPoint from, QPoint to) {
        QWidget* viewport = list->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i) {
            QTest::mouseMove(viewport, from + (to - from) * i / 4);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    }
    static std::vector<QString> menuLabels(const std::vector<modern::MenuEntry>& entries) {
        std::vector<QString> labels;
        for (const auto& entry : entries) {
            labels.push_back(entry.label + (entry.enabled ? "" : " (off)"));
        }
        return labels;
    }
    static void run(const std::vector<modern::MenuEntry>& entries, const QString& label) {
        for (const auto& entry : entries) {
            if (entry.label == label) {
                entry.action();
                return;
            }
        }
        FAIL() << "no entry " << label.toStdString();
    }
};

TEST_F(ListPanels, TheQueueListsItsEntriesAndMarksTheCurrentOne) {
    queueUp({"/m/chip/a.mod", "/m/chip/b.mod", "/m/c.nsf"}, 1);
    showAt(1440, 900);
    modern::QueuePanel* panel = queuePanel();
    EXPECT_EQ(panel->title()->text(), "Queue");
    EXPECT_EQ(panel->count()->text(), "3 tracks");
    modern::ReorderableList* list = panel->list();
    ASSERT_EQ(list->model()->rowCount(), 3);
    const auto& rows = list->entries().rows();
    EXPECT_EQ(rows[0].row.track.fileName(), "a.mod");
    EXPECT_EQ(rows[0].row.location, "chip");
    EXPECT_FALSE(rows[0].row.current);
    EXPECT_TRUE(rows[1].row.current);

    // A tap on a row's body plays it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, bodyOf(list, 2));
    EXPECT_EQ(played(), Refs{"/m/c.nsf"});
    settle();
    EXPECT_TRUE(list->entries().rows()[2].row.current);

    controller->clearQueue();
    settle();
    EXPECT_EQ(panel->count()->text(), "Empty");
    EXPECT_EQ(list->model()->rowCount(), 0);
}

// Only the handle moves a row, down and up, and the current mark follows the moved entry.
TEST_F(ListPanels, RowsMoveOnlyFromTheirHandle) {
    queueUp({"/m/a.mod", "/m/b.mod", "/m/c.mod", "/m/d.mod"}, 0);
    showAt(1440, 900);
    modern::ReorderableList* list = queuePanel()->list();
    const struct {
        const char* label;
        int from;
        int to;
        bool handle;
        Refs order;
        int current;
    } steps[] = {
        {"the body does not drag", 0, 2, false, {"/m/a.mod", "/m/b.mod", "/m/c.mod", "/m/d.mod"}, 0},
        {"down by the handle", 0, 2, true, {"/m/b.mod", "/m/c.mod", "/m/a.mod", "/m/d.mod"}, 2},
        {"up by the handle", 3, 0, true, {"/m/d.mod", "/m/b.mod", "/m/c.mod", "/m/a.mod"}, 3},
        {"past the end lands last", 1, 9, true, {"/m/d.mod", "/m/c.mod", "/m/a.mod", "/m/b.mod"}, 2},
        {"back to its place moves nothing", 2, 2, true, {"/m/d.mod", "/m/c.mod", "/m/a.mod", "/m/b.mod"}, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        const QPoint from = step.handle ? handleOf(list, step.from) : bodyOf(list, step.from);
        const int rowHeight = modern::EntryDelegate::rowHeight;
        drag(list, from, from + QPoint(0, (step.to - step.from) * rowHeight));
        settle();
        EXPECT_EQ(refsOf(controller->queue()), step.order);
        EXPECT_EQ(controller->currentIndex(), step.current);
        EXPECT_EQ(refsOf(library->savedQueue()), step.order);
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            EXPECT_EQ(list->entries().rows()[static_cast<std::size_t>(row)].row.current, row == step.current);
        }
    }
    EXPECT_TRUE(played().empty()) << "a drag is no tap";
}

TEST_F(ListPanels, TheQueueMenusFollowTheLibraryAndTheQueue) {
    const struct {
        const char* label;
        bool store;
        Refs queue;
        std::vector<QString> menu;
        std::vector<QString> row;
    } cases[] = {
        {"with a library",
         true,
         {"/m/a.mod"},
         {"Save as playlist…", "Export as M3U…", "Clear queue"},
         {"Play", "Subsong…", "Add to playlist", "Remove from queue"}},
        {"empty", true, {}, {"Save as playlist… (off)", "Export as M3U… (off)", "Clear queue (off)"}, {}},
        {"without a library",
         false,
         {"/m/a.mod"},
         {"Save as playlist… (off)", "Export as M3U… (off)", "Clear queue"},
         {"Play", "Subsong…", "Remove from queue"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        delete skin;
        makeController(c.store ? std::make_unique<MemoryLibrary>() : nullptr);
        skin = new modern::ModernSkin(*controller, window.get());
        if (c.store) {
            queueUp(c.queue);
        } else {
            setCollected(c.queue);
            controller->addPaths({"/m"});
        }
        showAt(1440, 900);
        EXPECT_EQ(menuLabels(queuePanel()->menuEntries()), c.menu);
        EXPECT_EQ(menuLabels(queuePanel()->rowEntries(0)), c.row);
    }
}

TEST_F(ListPanels, SavingTheQueueAsAPlaylistAsksForItsName) {
    queueUp({"/m/a.mod", "/m/b.mod"});
    showAt(1440, 900);
    run(queuePanel()->menuEntries(), "Save as playlist…");
    auto* dialog = window->findChild<modern::NameDialog*>();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->field()->edit(), "Evening");
    QTest::keyClick(dialog->field()->edit(), Qt::Key_Return);
    ASSERT_EQ(controller->playlists().size(), 1U);
    EXPECT_EQ(controller->playlists()[0].name, "Evening");
    EXPECT_EQ(controller->playlists()[0].count, 2);
    EXPECT_EQ(bar(), "Playlist “Evening” saved");
}

// The outcome of each list action in the bar: counted news, "nothing new", and a refusal; a library
// failure leaves only the controller's message.
TEST_F(ListPanels, ListActionsTellTheirOutcomeButNotALibraryFailure) {
    const std::int64_t id = *controller->createPlaylist("Mix", tracks({"/m/a.nsf"}));
    queueUp({"/m/a.nsf", "/m/b.nsf"}, 0);
    showAt(1440, 900);
    const PlaylistInfo mix = controller->playlists()[0];
    const auto offer = tracks({"/m/a.nsf"});
    const struct {
        const char* label;
        std::set<std::string> failing;
        std::function<void()> act;
        QString shown;
    } cases[] = {
        {"enqueue a new one",
         {},
         [&] { modern::enqueue(skin, *controller, tracks({"/m/c.nsf"})); },
         "Added to the queue"},
        {"enqueue a queued one", {}, [&] { modern::enqueue(skin, *controller, offer); }, "Already in the queue"},
        {"enqueue while the library fails",
         {"setEntries"},
         [&] { modern::enqueue(skin, *controller, tracks({"/m/d.nsf"})); },
         ""},
        {"add a listed one", {}, [&] { modern::addToPlaylist(skin, *controller, mix, offer); }, "Already in “Mix”"},
        {"add while the library fails", {"entries"}, [&] { modern::addToPlaylist(skin, *controller, mix, offer); }, ""},
        {"add while the library cannot write",
         {"setEntries"},
         [&] { modern::addToPlaylist(skin, *controller, mix, tracks({"/m/e.nsf"})); },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        library->failing = c.failing;
        modern::notify(skin, "");
        c.act();
        EXPECT_EQ(bar(), c.shown);
        EXPECT_EQ(controller->message().has_value(), !c.failing.empty());
        library->failing.clear();
        controller->addPaths({});
    }
    EXPECT_EQ(refsOf(library->lists[id]), Refs{"/m/a.nsf"});
}

// Choosing a subsong in the dialog: a refusal says the entry exists; a failing library says nothing
// beyond its message.
TEST_F(ListPanels, ASubsongChangeTellsARefusalButNotALibraryFailure) {
    LibraryItem item;
    item.ref = "/m/a.nsf";
    item.name = "a.nsf";
    item.subsongs = 5;
    item.durations = {60.0, 61.0, std::nullopt, 63.0, 64.0};
    library->items = {item};
    std::vector<Track> entries = tracks({"/m/a.nsf", "/m/a.nsf"});
    entries[1].subsong = 1;
    library->lists[library->queueId()] = entries;
    controller->restore();
    showAt(1440, 900);
    const struct {
        const char* label;
        std::set<std::string> failing;
        int option;
        QString shown;
        std::optional<int> subsong;
    } cases[] = {
        {"taken by the other entry", {}, 2, "This entry is already there", std::nullopt},
        {"the library fails", {"setEntries"}, 3, "", 2},
        {"the same choice changes nothing", {"setEntries"}, 3, "", 2},
        {"a free one", {}, 4, "", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        library->failing = c.failing;
        modern::notify(skin, "");
        run(queuePanel()->rowEntries(0), "Subsong…");
        auto* dialog = window->findChild<modern::SubsongDialog*>();
        ASSERT_NE(dialog, nullptr);
        const auto& options = dialog->options();
        ASSERT_GT(options.size(), static_cast<std::size_t>(c.option));
        options[static_cast<std::size_t>(c.option)]->press();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(bar(), c.shown);
        EXPECT_EQ(controller->queue()[0].subsong, c.subsong);
        library->failing.clear();
        controller->addPaths({});
    }
}

TEST_F(ListPanels, ThePlaylistPageShowsItsEntriesAndActions) {
    const std::int64_t id = *controller->createPlaylist("Road <b>trip</b>", tracks({"/m/a.mod", "/m/b.mod"}));
    const std::int64_t empty = *controller->createPlaylist("Nothing");
    queueUp({"/m/b.mod"}, 0);
    showAt(1440, 900);
    skin->state().show(modern::Section::playlist, id);
    settle();
    modern::PlaylistPanel* panel = skin->playlistPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->name()->text(), "Road <b>trip</b>");
    EXPECT_EQ(panel->summary()->text(), "2 tracks · “Play” replaces the queue with it");
    EXPECT_FALSE(panel->list()->entries().rows()[0].row.current);
    EXPECT_TRUE(panel->list()->entries().rows()[1].row.current);
    EXPECT_EQ(menuLabels(panel->menuEntries()),
              (std::vector<QString>{"Rename…", "Export as M3U…", "Delete playlist…"}));
    EXPECT_EQ(menuLabels(panel->rowEntries(0)),
              (std::vector<QString>{"Play now", "Play the playlist from here", "Add to queue", "Subsong…",
                                    "Remove from playlist"}));

    panel->enqueueButton()->press();
    EXPECT_EQ(refsOf(controller->queue()), (Refs{"/m/b.mod", "/m/a.mod"}));
    panel->playButton()->press();
    EXPECT_EQ(refsOf(controller->queue()), (Refs{"/m/a.mod", "/m/b.mod"}));
    EXPECT_EQ(played().back(), "/m/a.mod");

    // Reordering by the handle writes the playlist.
    drag(panel->list(), handleOf(panel->list(), 0), handleOf(panel->list(), 1));
    EXPECT_EQ(refsOf(library->lists[id]), (Refs{"/m/b.mod", "/m/a.mod"}));

    // Another playlist gets a panel of its own; an empty one cannot be played.
    const QPointer<modern::PlaylistPanel> first = panel;
    skin->state().show(modern::Section::playlist, empty);
    settle();
    EXPECT_TRUE(first.isNull());
    panel = skin->playlistPanel();
    EXPECT_TRUE(panel->playButton()->inert());
    EXPECT_TRUE(panel->enqueueButton()->inert());
    EXPECT_EQ(panel->summary()->text(), "Empty: add tracks from the library, the queue, or what's playing");
    EXPECT_EQ(menuLabels(panel->menuEntries()),
              (std::vector<QString>{"Rename…", "Export as M3U… (off)", "Delete playlist…"}));
}

TEST_F(ListPanels, DeletingAPlaylistAsksFirst) {
    const std::int64_t id = *controller->createPlaylist("Mix");
    showAt(1440, 900);
    skin->state().show(modern::Section::playlist, id);
    settle();
    const struct {
        const char* label;
        std::function<void(modern::ConfirmDialog*)> answer;
        bool deleted;
    } cases[] = {
        {"a tap outside", [](modern::ConfirmDialog* d) { OverlayHost::of(d)->dismiss(); }, false},
        {"cancel", [](modern::ConfirmDialog* d) { d->cancelButton()->press(); }, false},
        {"delete", [](modern::ConfirmDialog* d) { d->confirmButton()->press(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        run(skin->playlistPanel()->menuEntries(), "Delete playlist…");
        auto* dialog = window->findChild<modern::ConfirmDialog*>();
        ASSERT_NE(dialog, nullptr);
        c.answer(dialog);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window->findChild<modern::ConfirmDialog*>(), nullptr);
        EXPECT_EQ(controller->playlists().empty(), c.deleted);
    }
    settle();
    EXPECT_EQ(skin->state().shownSection(), modern::Section::nowPlaying);
}

} // namespace
