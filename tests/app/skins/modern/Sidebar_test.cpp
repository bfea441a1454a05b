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
    EXPECT_EQ(box->geometry().bottom(), sidebar->height() - 1 - 16);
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
