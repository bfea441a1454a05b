#include "RetroSkinFixture.h"

#include "player/FileDrop.h"
#include "skins/TextView.h"
#include "skins/retro/BrowserWindow.h"
#include "skins/retro/DropOverlay.h"
#include "skins/retro/HelloBody.h"
#include "skins/retro/HelloWindow.h"
#include "skins/retro/InfoWindow.h"
#include "skins/retro/MenuBar.h"
#include "skins/retro/MenuItem.h"
#include "skins/retro/Notices.h"
#include "skins/retro/NowPlayingWindow.h"
#include "skins/retro/OutputWindow.h"
#include "skins/retro/PainterView.h"
#include "skins/retro/ScopeWindow.h"
#include "skins/retro/TitleBar.h"
#include "skins/retro/VividtoneWindow.h"
#include "update/Updates.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTime>

#include <gmock/gmock.h>

using namespace qz::test;

namespace {

using RetroSkinShell = RetroSkinTest;

// The box of a window, without its shadow, in the skin's coordinates.
QRect boxOf(const retro::Window* window, const QWidget* skin) {
    return QRect(window->mapTo(skin, QPoint(0, 0)), window->boxRect().size());
}

TEST_F(RetroSkinShell, ThreeColumnsFromExactly1100PixelsInsideTheMargin) {
    playing(4);
    showAt(1148, 900);
    ASSERT_TRUE(skin->wide());
    screenshot("retro-wide-1148");
    const QRect now = boxOf(skin->nowPlaying(), skin);
    const QRect browser = boxOf(skin->browser(), skin);
    const QRect scope = boxOf(skin->scope(), skin);
    const QRect info = boxOf(skin->info(), skin);
    const QRect vivid = boxOf(skin->vividtone(), skin);
    const QRect output = boxOf(skin->output(), skin);
    const QRect hello = boxOf(skin->hello(), skin);
    const int top = retro::MenuBar::barHeight + 24;
    const int bottom = 900 - 24;
    // Column one: now playing at its own height, the browser down to the margin.
    EXPECT_EQ(now.topLeft(), QPoint(24, top));
    EXPECT_EQ(browser.top(), now.bottom() + 1 + 24);
    EXPECT_EQ(browser.bottom() + 1, bottom);
    // Column two: the scope fills what the info window leaves.
    EXPECT_EQ(scope.left(), now.right() + 1 + 24);
    EXPECT_EQ(scope.top(), top);
    EXPECT_EQ(info.top(), scope.bottom() + 1 + 24);
    EXPECT_EQ(info.bottom() + 1, bottom);
    // Column three: 260 wide at the right margin, the mascot taking the rest.
    EXPECT_EQ(vivid.width(), 260);
    EXPECT_EQ(vivid.right() + 1, 1148 - 24);
    EXPECT_EQ(vivid.left(), scope.right() + 1 + 24);
    EXPECT_EQ(output.top(), vivid.bottom() + 1 + 24);
    EXPECT_EQ(hello.top(), output.bottom() + 1 + 24);
    EXPECT_EQ(hello.bottom() + 1, bottom);
    // The flexible columns share the rest five to three.
    EXPECT_NEAR(double(now.width()) / scope.width(), 5.0 / 3.0, 0.03);
}

TEST_F(RetroSkinShell, OnePixelLessStacksTheWindowsInOneScrollingColumn) {
    playing(4);
    showAt(1147, 900);
    ASSERT_FALSE(skin->wide());
    EXPECT_TRUE(skin->narrowPage()->isVisible());
    screenshot("retro-narrow-1147");
    const std::vector<retro::Window*> order{skin->nowPlaying(), skin->browser(),   skin->hello(), skin->scope(),
                                            skin->info(),       skin->vividtone(), skin->output()};
    QWidget* inner = skin->narrowPage()->widget();
    // The column's scrollbar takes its width from the right of the page.
    EXPECT_EQ(skin->narrowPage()->verticalScrollBar()->width(), 14);
    EXPECT_EQ(inner->width(), 1147 - 14);
    int y = 24;
    for (const retro::Window* shown : order) {
        const QRect box = boxOf(shown, inner);
        EXPECT_EQ(box.top(), y) << shown->titleBar()->title().toStdString();
        EXPECT_EQ(box.left(), 24);
        EXPECT_EQ(box.right() + 1, inner->width() - 24);
        y = box.bottom() + 1 + 24;
    }
    EXPECT_EQ(skin->browser()->boxRect().height(), 540);
    EXPECT_EQ(skin->hello()->boxRect().height(), 200);
    EXPECT_EQ(skin->scope()->boxRect().height(), 260);
    // 200 less the borders and the title bar leaves the mascot's middle band.
    EXPECT_EQ(skin->hello()->body()->height(), 164);
    EXPECT_EQ(skin->hello()->body()->mascot()->width(), 40);

    // Back to a wide window, every window is free of the column's heights again.
    skin->resize(1600, 900);
    window->resize(1600, 900);
    settle();
    EXPECT_TRUE(skin->wide());
    EXPECT_GT(skin->hello()->boxRect().height(), 200);
}

// However short a wide window, the windows at their own heights keep them and the filling ones their
// least heights: the desk scrolls instead, and only then shows its scrollbar.
TEST_F(RetroSkinShell, NothingIsSqueezedAndAShortDeskScrolls) {
    playing(12);
    const struct {
        QSize size;
        bool scrolls;
    } cases[] = {
        {{1440, 900}, false}, {{1366, 768}, true}, {{1229, 691}, true}, {{1280, 720}, true}, {{1148, 1100}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()));
        showAt(c.size.width(), c.size.height());
        ASSERT_TRUE(skin->wide());
        QScrollArea* desk = skin->widePage();
        EXPECT_EQ(desk->verticalScrollBar()->isVisible(), c.scrolls);
        EXPECT_EQ(desk->verticalScrollBar()->maximum() > 0, c.scrolls);
        for (retro::Window* own :
             std::vector<retro::Window*>{skin->nowPlaying(), skin->info(), skin->vividtone(), skin->output()}) {
            const int natural = own->hasHeightForWidth() ? own->heightForWidth(own->width()) : own->sizeHint().height();
            EXPECT_EQ(own->height(), natural) << own->titleBar()->title().toStdString();
        }
        const std::pair<retro::Window*, int> filling[] = {{skin->browser(), retro::RetroSkin::leastBrowserHeight},
                                                          {skin->scope(), retro::RetroSkin::leastScopeHeight},
                                                          {skin->hello(), retro::RetroSkin::leastHelloHeight}};
        for (const auto& [window, least] : filling) {
            EXPECT_GE(window->boxRect().height(), least) << window->titleBar()->title().toStdString();
        }
        // Scrolled to its end, the desk shows its last window and the margin under it.
        desk->verticalScrollBar()->setValue(desk->verticalScrollBar()->maximum());
        settle();
        const QRect hello = boxOf(skin->hello(), desk->viewport());
        EXPECT_EQ(hello.bottom() + 1 + 24, desk->viewport()->height());
        desk->verticalScrollBar()->setValue(0);
    }
}

TEST_F(RetroSkinShell, TheMenuBarShowsItsItemsByState) {
    auto itemLabels = [&] {
        std::vector<QString> labels;
        for (const retro::MenuItem* item : skin->menuBar()->shownItems()) {
            labels.push_back(item->label());
        }
        return labels;
    };
    const std::unique_ptr<AppLocalizations> english = catalogue("en");
    const AppLocalizations& t = *english;
    showAt(1440, 900);
    // Nothing current and no updater: open, skin and settings.
    EXPECT_EQ(itemLabels(), (std::vector<QString>{t.openMenu(), t.modernSkinMenu(), t.settingsMenu()}));
    EXPECT_EQ(skin->menuBar()->backendLine()->text(), "MINIAUDIO · FLUIDSYNTH · 48 KHZ");
    // The minute may have turned since the skin set its clock.
    const QTime now = QTime::currentTime();
    EXPECT_THAT(skin->menuBar()->clock()->text(),
                testing::AnyOf(now.toString("HH:mm"), now.addSecs(-60).toString("HH:mm")));

    playing(0);
    EXPECT_EQ(itemLabels(),
              (std::vector<QString>{t.openMenu(), t.modernSkinMenu(), t.exportButton(), t.settingsMenu()}));

    // With no backends the line keeps the output rate.
    window.reset();
    fake.setText("qz_engine_backends", "[]");
    Updates updates(nullptr, [] {});
    makeController(std::make_unique<MemoryLibrary>(), &updates);
    makeSkin();
    showAt(1440, 900);
    EXPECT_EQ(skin->menuBar()->backendLine()->text(), " · 48 KHZ");
    EXPECT_EQ(itemLabels(),
              (std::vector<QString>{t.openMenu(), t.modernSkinMenu(), t.settingsMenu(), t.updatesMenu()}));
    window.reset();
}

TEST_F(RetroSkinShell, ANewLanguageRetranslatesInPlace) {
    playing(4);
    showAt(1148, 900);
    const std::shared_ptr<const AppLocalizations> german = catalogue("de");
    // As the application does when the language setting changes.
    provideAppLocalizations(window.get(), german);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(window.get(), &change);
    settle();
    std::vector<QString> labels;
    for (const retro::MenuItem* item : skin->menuBar()->shownItems()) {
        labels.push_back(item->label());
    }
    EXPECT_EQ(labels, (std::vector<QString>{german->openMenu(), german->modernSkinMenu(), german->exportButton(),
                                            german->settingsMenu()}));
    EXPECT_EQ(skin->nowPlaying()->titleBar()->title(), german->nowPlaying());
    EXPECT_EQ(skin->hello()->body()->text(), german->mascotEnjoy());
    screenshot("retro-wide-1148-de");
    skin->resize(1147, 900);
    window->resize(1147, 900);
    settle();
    EXPECT_EQ(skin->scope()->titleBar()->title(), german->oscilloscope());
    EXPECT_EQ(boxOf(skin->nowPlaying(), skin->narrowPage()->widget()).topLeft(), QPoint(24, 24));
    screenshot("retro-narrow-1147-de");
}

TEST_F(RetroSkinShell, TheModernSkinItemStoresTheSkin) {
    showAt(1440, 900);
    std::vector<retro::MenuItem*> items = skin->menuBar()->shownItems();
    ASSERT_GE(items.size(), 2U);
    QTest::mouseClick(items[1], Qt::LeftButton);
    EXPECT_EQ(controller->skin(), Skin::modern);
    EXPECT_EQ(library->values["app.skin"], "modern");
}

TEST_F(RetroSkinShell, ANoticeShowsForItsTimeAndANewOneStartsAgain) {
    showAt(1440, 900);
    const QString own = texts().mascotWelcome();
    EXPECT_EQ(skin->hello()->body()->text(), own);
    // Any view below the skin can speak.
    retro::say(skin->info(), "first");
    EXPECT_EQ(skin->hello()->body()->text(), "first");
    QTest::qWait(noticeTime.count() / 2);
    retro::say(skin->scope(), "second");
    EXPECT_EQ(skin->hello()->body()->text(), "second");
    // The first notice's time has run out, the second's has not.
    QTest::qWait(noticeTime.count() * 3 / 4);
    EXPECT_EQ(skin->hello()->body()->text(), "second");
    ASSERT_TRUE(processUntil([&] { return skin->hello()->body()->text() == own; }));

    // Nothing above a lone view to speak to.
    QWidget lone;
    retro::say(&lone, "lost");
    EXPECT_EQ(skin->hello()->body()->text(), own);
}

TEST_F(RetroSkinShell, ANoticeGivesWayToTheMessageWhenItEnds) {
    showAt(1440, 900);
    skin->state().sayNotice("a notice");
    fake.setError("file non trovato");
    fake.setNumber("qz_engine_play", -1);
    setCollected({"/m/broken.mod"});
    controller->addPaths({"/m/broken.mod"});
    settle();
    ASSERT_TRUE(controller->message().has_value());
    EXPECT_EQ(skin->hello()->body()->text(), "a notice");
    ASSERT_TRUE(processUntil([&] { return skin->hello()->body()->text() == *controller->message(); }));
}

TEST_F(RetroSkinShell, DroppedPlaylistsOpenTheLastOneAndSayIt) {
    showAt(1440, 900);
    skin->fileDrop()->handle({"enter", {}});
    EXPECT_TRUE(skin->dropOverlay()->isVisible());
    EXPECT_EQ(skin->dropOverlay()->window()->titleBar()->title(), texts().dropWindowTitle());
    screenshot("retro-drop-overlay");
    setCollected({});
    skin->fileDrop()->handle(
        {"drop", embed::ChannelValue(embed::ChannelList{std::string("/p/a.m3u"), std::string("/p/b.m3u")})});
    EXPECT_FALSE(skin->dropOverlay()->isVisible());
    EXPECT_EQ(skin->state().shownView(), retro::View::playlist);
    ASSERT_TRUE(skin->state().shownPlaylist().has_value());
    EXPECT_EQ(*skin->state().shownPlaylist(), controller->playlists().back().id);
    EXPECT_TRUE(skin->hello()->body()->text().contains("/p/b.m3u"));
    EXPECT_TRUE(skin->browser()->titleBar()->title().startsWith(texts().playlist() + " — "));

    // Tracks with a playlist keep the view shown.
    skin->state().show(retro::View::queue);
    setCollected({"/m/a.mod"});
    skin->fileDrop()->handle(
        {"drop", embed::ChannelValue(embed::ChannelList{std::string("/m/a.mod"), std::string("/p/c.m3u")})});
    EXPECT_EQ(skin->state().shownView(), retro::View::queue);
    EXPECT_TRUE(skin->hello()->body()->text().contains(texts().addedToQueue(1)));
}

TEST_F(RetroSkinShell, ADeletedPlaylistShowsTheQueueAndTheLibraryGoesHomeWhenChosenAgain) {
    showAt(1440, 900);
    const std::int64_t id = *controller->createPlaylist("Chip");
    skin->state().show(retro::View::playlist, id);
    EXPECT_EQ(skin->browser()->titleBar()->title(), texts().playlist() + " — Chip");
    controller->deletePlaylist(id);
    settle();
    EXPECT_EQ(skin->state().view(), retro::View::playlist);
    EXPECT_EQ(skin->state().shownView(), retro::View::queue);
    EXPECT_EQ(skin->browser()->titleBar()->title(), texts().queue());

    controller->browser().openFolder("chip/nes");
    library->calls.clear();
    skin->state().show(retro::View::library);
    EXPECT_EQ(library->count("search"), 0) << "choosing the library from another view keeps its folder";
    EXPECT_EQ(controller->browser().query().folder, "chip/nes");
    skin->state().show(retro::View::library);
    EXPECT_EQ(library->count("search"), 1) << "choosing it again searches from the root";
    EXPECT_EQ(controller->browser().query().folder, "");
}

} // namespace
