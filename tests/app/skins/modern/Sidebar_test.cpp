#include "SkinFixture.h"

#include "skins/OverlayHost.h"
#include "skins/TextView.h"
#include "skins/modern/Chip.h"
#include "skins/modern/MessageBar.h"
#include "skins/modern/NameDialog.h"
#include "skins/modern/NavItem.h"
#include "skins/modern/Sidebar.h"
#include "skins/modern/SmallIconButton.h"
#include "skins/modern/TextField.h"

#include <QAccessible>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

using namespace qz::test;

namespace {

using Sidebar = SkinTest;

bool selected(QWidget* item) {
    return QAccessible::queryAccessibleInterface(item)->state().selected;
}

// The dialog that the last action opened, with its text typed and Enter pressed.
void answer(QWidget* window, const QString& text) {
    auto* dialog = window->findChild<modern::NameDialog*>();
    ASSERT_NE(dialog, nullptr);
    QLineEdit* edit = dialog->field()->edit();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(Sidebar, ListsThePlaylistsAndMarksTheShownPage) {
    controller->createPlaylist("Chip <b>tunes</b>", tracks({"/m/a.mod", "/m/b.mod"}));
    const std::int64_t second = *controller->createPlaylist("Demos");
    showAt(1440, 900);
    modern::Sidebar* sidebar = skin->sidebar();
    EXPECT_TRUE(sidebar->libraryItem()->isVisible());
    EXPECT_TRUE(sidebar->importButton()->isVisible());
    EXPECT_TRUE(sidebar->newPlaylistButton()->isVisible());
    ASSERT_EQ(sidebar->playlistItems().size(), 2U);
    EXPECT_EQ(sidebar->playlistItems()[0]->label(), "Chip <b>tunes</b>");
    EXPECT_EQ(static_cast<TextView*>(sidebar->playlistItems()[0]->trailing())->text(), "2");
    EXPECT_TRUE(selected(sidebar->nowPlayingItem()));

    sidebar->playlistItems()[1]->press();
    EXPECT_EQ(skin->state().shownPlaylist(), second);
    EXPECT_TRUE(selected(sidebar->playlistItems()[1]));
    EXPECT_FALSE(selected(sidebar->playlistItems()[0]));
    EXPECT_FALSE(selected(sidebar->nowPlayingItem()));

    // A deleted playlist leaves only now playing selected.
    controller->deletePlaylist(second);
    settle();
    ASSERT_EQ(sidebar->playlistItems().size(), 1U);
    EXPECT_TRUE(selected(sidebar->nowPlayingItem()));
    EXPECT_FALSE(selected(sidebar->playlistItems()[0]));
    EXPECT_FALSE(selected(sidebar->libraryItem()));

    sidebar->libraryItem()->press();
    EXPECT_EQ(skin->state().shownSection(), modern::Section::library);
    EXPECT_TRUE(selected(sidebar->libraryItem()));

    // The engine's backends, their descriptions translated in the tooltip.
    ASSERT_EQ(sidebar->backendChips().size(), 2U);
    EXPECT_EQ(sidebar->backendChips()[0]->text(), "miniaudio");
    EXPECT_FALSE(sidebar->backendChips()[1]->toolTip().isEmpty());
}

TEST_F(Sidebar, TheLibraryEntryTurnsARingWhileTheLibraryScans) {
    library->rootFolder = "/music";
    controller->browser().restore();
    showAt(1440, 900);
    modern::NavItem* item = skin->sidebar()->libraryItem();
    ASSERT_TRUE(controller->browser().scan().running);
    EXPECT_NE(item->trailing(), nullptr);
    library->scan.running = false;
    controller->refresh();
    settle();
    ASSERT_FALSE(controller->browser().scan().running);
    EXPECT_EQ(item->trailing(), nullptr);
}

TEST_F(Sidebar, WithoutALibraryTheBackendsBoxSitsAtTheBottom) {
    delete skin;
    makeController(nullptr);
    skin = new modern::ModernSkin(*controller, window.get());
    showAt(1440, 900);
    modern::Sidebar* sidebar = skin->sidebar();
    EXPECT_FALSE(sidebar->libraryItem()->isVisible());
    EXPECT_FALSE(sidebar->importButton()->isVisible());
    EXPECT_FALSE(sidebar->newPlaylistButton()->isVisible());
    EXPECT_TRUE(sidebar->openItem()->isVisible());
    ASSERT_EQ(sidebar->backendChips().size(), 2U);
    QWidget* box = sidebar->backendChips()[0]->parentWidget()->parentWidget();
    EXPECT_EQ(box->mapTo(sidebar, box->rect().bottomLeft()).y(), sidebar->height() - 1 - 16);
}

// The engine's backends in its order and two more, room for it to grow. On the window sizes of laptop
// screens the playlists' own list takes the height left above the box of backends, which stands whole
// at the bottom; only a window too short for the entries, one row of the list and the box makes the
// whole column scroll.
TEST_F(Sidebar, ThePlaylistsTakeTheFreeHeightAboveTheWholeBackendsBox) {
    QStringList names;
    for (const char* name : {"miniaudio",  "xa",        "gme",    "sid",     "atariaudio", "psf",       "qsf",
                             "gsf",        "vgmstream", "ffmpeg", "mdx",     "s98",        "zxtune",    "88emu",
                             "fluidsynth", "adlmidi",   "adplug", "openmpt", "mgba",       "libsndfile"}) {
        names.push_back(QStringLiteral(R"({"name":"%1","description":"d"})").arg(QLatin1String(name)));
    }
    const std::string backends = QStringLiteral("[%1]").arg(names.join(',')).toStdString();
    const struct {
        int width;
        int height;
        bool library;
        int playlists;
        // Whether the sidebar itself has to scroll to show it all.
        bool scrolls;
    } cases[] = {
        {1440, 900, true, 0, false}, {1440, 900, true, 12, false}, {1366, 768, true, 12, false},
        {1280, 800, true, 2, false}, {1229, 691, true, 12, false}, {1229, 691, true, 0, false},
        {1280, 720, true, 1, false}, {1100, 800, true, 0, false},  {1100, 800, false, 0, false},
        {960, 640, true, 12, true},  {960, 640, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.library ? " library " : " ") +
                     std::to_string(c.playlists) + " playlists");
        delete skin;
        fake.setText("qz_engine_backends", backends.c_str());
        makeController(c.library ? std::make_unique<MemoryLibrary>() : nullptr);
        for (int i = 0; i < c.playlists; ++i) {
            controller->createPlaylist(QStringLiteral("List %1").arg(i));
        }
        skin = new modern::ModernSkin(*controller, window.get());
        skin->show();
        showAt(c.width, c.height);
        modern::Sidebar* sidebar = skin->sidebar();
        const std::vector<modern::Chip*>& chips = sidebar->backendChips();
        ASSERT_EQ(chips.size(), 20U);
        QWidget* box = chips[0]->parentWidget()->parentWidget();
        auto* scroller = sidebar->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(scroller, nullptr);
        QScrollBar* bar = scroller->verticalScrollBar();
        EXPECT_EQ(bar->maximum() > 0, c.scrolls);

        // Scrolled to its end, the box stands whole in sight at its full height, every chip inside it.
        bar->setValue(bar->maximum());
        settle();
        const QRect seen = scroller->viewport()->rect();
        const QRect boxSeen(box->mapTo(scroller->viewport(), QPoint()), box->size());
        EXPECT_TRUE(seen.contains(boxSeen)) << boxSeen.y() << "+" << boxSeen.height() << " in " << seen.height();
        EXPECT_GE(box->height(), box->heightForWidth(box->width()));
        if (!c.scrolls) {
            EXPECT_EQ(boxSeen.bottom(), seen.bottom());
        }
        for (const modern::Chip* chip : chips) {
            const QRect inBox(chip->mapTo(box, QPoint()), chip->size());
            EXPECT_TRUE(box->rect().adjusted(1, 1, -1, -1).contains(inBox)) << chip->text().toStdString();
        }
        if (!c.library) {
            continue;
        }

        // The list reaches down to 12 px above the box, keeps its first row whole, and scrolls for the
        // rows that do not fit.
        QScrollArea* list = sidebar->playlistList();
        ASSERT_TRUE(list->isAncestorOf(sidebar->noPlaylistsText()));
        const QRect listSeen(list->mapTo(scroller->viewport(), QPoint()), list->size());
        if (!c.scrolls) {
            EXPECT_EQ(listSeen.bottom() + 1 + 12, boxSeen.top());
        }
        EXPECT_GE(list->height(), modern::NavItem::rowHeight);
        const std::vector<modern::NavItem*>& items = sidebar->playlistItems();
        ASSERT_EQ(items.size(), static_cast<std::size_t>(c.playlists));
        EXPECT_EQ(sidebar->noPlaylistsText()->isVisible(), c.playlists == 0);
        if (!items.empty()) {
            const QRect first(items[0]->mapTo(list->viewport(), QPoint()), items[0]->size());
            EXPECT_TRUE(list->viewport()->rect().contains(first));
            const int rows = c.playlists * modern::NavItem::rowHeight + (c.playlists - 1) * 4;
            EXPECT_EQ(list->verticalScrollBar()->maximum() > 0, rows > list->viewport()->height())
                << rows << " in " << list->viewport()->height();
        }
    }
}

TEST_F(Sidebar, ANewPlaylistIsNamedInADialogAndShown) {
    showAt(1440, 900);
    modern::Sidebar* sidebar = skin->sidebar();
    sidebar->newPlaylistButton()->press();
    answer(window.get(), "  Mix  ");
    ASSERT_EQ(controller->playlists().size(), 1U);
    EXPECT_EQ(controller->playlists()[0].name, "Mix");
    EXPECT_EQ(skin->state().shownSection(), modern::Section::playlist);
    EXPECT_EQ(skin->state().shownPlaylist(), controller->playlists()[0].id);
    EXPECT_EQ(window->findChild<modern::NameDialog*>(), nullptr);

    // Only spaces, or a tap outside, give no name: nothing is made and the page stays.
    skin->state().show(modern::Section::nowPlaying);
    sidebar->newPlaylistButton()->press();
    answer(window.get(), "   ");
    sidebar->newPlaylistButton()->press();
    auto* dialog = window->findChild<modern::NameDialog*>();
    ASSERT_NE(dialog, nullptr);
    OverlayHost::of(dialog)->dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(controller->playlists().size(), 1U);
    EXPECT_EQ(skin->state().shownSection(), modern::Section::nowPlaying);
}

TEST_F(Sidebar, AnImportedPlaylistIsShownAndConfirmed) {
    modern::MessageBar::setDuration(60000);
    showAt(1440, 900);
    replies["openFiles"] = embed::ChannelList{"/p/list.m3u8"};
    skin->sidebar()->importButton()->press();
    ASSERT_TRUE(processUntil([&] { return skin->state().section() == modern::Section::playlist; }));
    ASSERT_EQ(controller->playlists().size(), 1U);
    EXPECT_EQ(skin->state().shownPlaylist(), controller->playlists()[0].id);
    EXPECT_TRUE(modern::MessageBar::of(skin)->text().contains("/p/list.m3u8"));

    // A cancelled dialog does nothing.
    skin->state().show(modern::Section::nowPlaying);
    replies["openFiles"] = embed::ChannelValue();
    skin->sidebar()->importButton()->press();
    QTest::qWait(50);
    EXPECT_EQ(skin->state().section(), modern::Section::nowPlaying);
    modern::MessageBar::setDuration(2000);
}

} // namespace
