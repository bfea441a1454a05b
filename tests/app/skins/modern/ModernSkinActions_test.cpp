/*
 * Drives the modern skin through presses, keys, dropped files and window changes, then checks
 * three sides: the calls a fake engine recorded, the controller's state and what the widgets show.
 * A typical test sets up playback or library state, shows the skin at a size, acts on a widget and
 * lets pending events settle before reading results. Calls recorded during setup are cleared first
 * where a test counts them. The message bar's duration is shared by all tests, so those that
 * change it set it back to 2000 at their end. The last two tests listen to the whole application's
 * events to show that polling causes no needless painting or layout.
 */
#include "SkinFixture.h"

#include "player/FileDrop.h"
#include "skins/modern/CompareSwitch.h"
#include "skins/modern/DropOverlay.h"
#include "skins/modern/ErrorBanner.h"
#include "skins/modern/Header.h"
#include "skins/modern/MainColumn.h"
#include "skins/modern/MessageBar.h"
#include "skins/modern/MiniPlayer.h"
#include "skins/modern/NowPlaying.h"
#include "skins/modern/ScopePanel.h"

#include <QMouseEvent>

#include <limits>
#include <map>

using nlohmann::json;
using namespace qz::test;

namespace {

using ModernSkinActions = SkinTest;

// Picks the third element of each recorded seek, the target in seconds, in call order. An empty
// array therefore means that no seek reached the engine.
json seeks(const FakeCore& fake) {
    json found = json::array();
    for (const auto& call : fake.callsOf("qz_engine_seek")) {
        found.push_back(call[2]);
    }
    return found;
}

// Sends both halves of a click straight to the widget. sendEvent does no hit testing and returns
// after delivery, so even a widget with no width gets the events, and the result can be checked at
// once.
void pressAt(QWidget* widget, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // The button state is NoButton here because, on a release, Qt lists only the buttons still
    // held down.
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

TEST_F(ModernSkinActions, TheSeekStripSeeksOnlyAKnownLengthAndNeverFromNoWidth) {
    playing(0, 10.0, 80.0);
    showAt(1440, 900);
    auto* bar = skin->mainColumn()->nowPlaying()->progress();
    auto* strip = bar->strip();
    EXPECT_EQ(bar->positionText(), "0:10");
    EXPECT_EQ(bar->durationText(), "1:20");
    // Drops the calls made while setting up, so that the count below is of this press alone.
    fake.clearCalls();
    pressAt(strip, QPoint(strip->width() / 4, 14));
    ASSERT_EQ(seeks(fake).size(), 1U);
    // A quarter of 80 s is 20 s. The tolerance is the time one pixel stands for, since the integer
    // division by 4 can lose up to three quarters of a pixel.
    EXPECT_NEAR(seeks(fake)[0].get<double>(), 20.0, 80.0 / strip->width());

    // A strip squeezed to no width has no point to seek to.
    fake.clearCalls();
    strip->setFixedWidth(0);
    pressAt(strip, QPoint(0, 14));
    EXPECT_TRUE(seeks(fake).empty());
    // setFixedWidth pinned both the minimum and the maximum, so both must be released before the
    // layout can size the strip freely again.
    strip->setMinimumWidth(0);
    strip->setMaximumWidth(QWIDGETSIZE_MAX);

    // A length of zero or less is unknown: no seeking, no fill, "--:--".
    for (double duration : {0.0, -5.0}) {
        setStatus(PlaybackState::playing, 0, 1, 10.0, duration);
        controller->refresh();
        fake.clearCalls();
        pressAt(strip, QPoint(strip->width() / 2, 14));
        EXPECT_TRUE(seeks(fake).empty()) << duration;
        EXPECT_EQ(bar->durationText(), "--:--");
        EXPECT_FALSE(strip->fraction().has_value());
    }
}

// Pressing the segment already in force must change nothing, so each one is pressed in both
// states: processed before and during the comparison, original before and during it.
TEST_F(ModernSkinActions, TheCompareSwitchActsOnlyFromTheSegmentNotSelected) {
    playing(0);
    showAt(1440, 900);
    controller->setVividtone(0.5);
    auto* panel = skin->mainColumn()->vividtone();
    modern::CompareSwitch* ab = panel->compareSwitch();
    ab->processed()->press();
    EXPECT_FALSE(controller->comparing());
    ab->original()->press();
    EXPECT_TRUE(controller->comparing());
    // While comparing: "A" ignores taps, the lamps are dark, the percentage and the dot dim.
    ab->original()->press();
    EXPECT_TRUE(controller->comparing());
    EXPECT_TRUE(panel->face()->knob().dim);
    // The amount itself is untouched by comparing: the figure stays at 50% and only the caption
    // changes.
    EXPECT_EQ(panel->face()->percent(), "50%");
    EXPECT_EQ(panel->face()->caption(), "original");
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(panel->lamps()->row(i).level(), 0.0);
    }
    ab->processed()->press();
    EXPECT_FALSE(controller->comparing());
    // At the same 0.5 this lamp is fully lit again, which shows that the zeros above came from
    // comparing and not from the amount.
    EXPECT_EQ(panel->lamps()->row(1).level(), 1.0);
    EXPECT_FALSE(panel->face()->knob().dim);

    // The knob's keys reach the controller and come back at the next sync.
    panel->knob()->setFocus();
    // One key press adds 0.05, taking 0.5 to 0.55.
    QTest::keyClick(panel->knob(), Qt::Key_Up);
    EXPECT_DOUBLE_EQ(controller->vividtone(), 0.55);
    EXPECT_EQ(panel->face()->percent(), "55%");
}

// Ten steps from nothing, each taken in by the controller before the next, are half the amount: the
// figure and the word agree.
TEST_F(ModernSkinActions, TenKnobStepsFromNothingShowHalfAsGritty) {
    showAt(1440, 900);
    controller->setVividtone(0.0);
    settle();
    KnobControl* knob = skin->mainColumn()->vividtone()->knob();
    knob->setFocus();
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(knob, Qt::Key_Up);
        settle();
    }
    // The comparison is exact on purpose of the test: adding 0.05 ten times in plain doubles ends
    // at 0.49999999999999994, which would fail here and could fall on the wrong side of a
    // threshold at one half.
    EXPECT_EQ(controller->vividtone(), 0.5);
    EXPECT_EQ(skin->mainColumn()->vividtone()->face()->percent(), "50%");
    EXPECT_EQ(skin->mainColumn()->vividtone()->face()->caption(), catalogue("en")->vividtoneGritty());
}

TEST_F(ModernSkinActions, TappingTheSelectedSkinStoresItAgain) {
    showAt(1440, 900);
    // The modern skin is already active, so with the stored value gone only a fresh write by the
    // press can bring it back.
    library->values.erase("app.skin");
    skin->header()->skinSwitch()->modernSegment()->press();
    EXPECT_EQ(library->values["app.skin"], "modern");
    EXPECT_EQ(controller->skin(), Skin::modern);
    skin->header()->skinSwitch()->retroSegment()->press();
    EXPECT_EQ(controller->skin(), Skin::retro);
    EXPECT_EQ(library->values["app.skin"], "retro");
}

// Both the file name and the engine's error contain markup characters. The message is the file
// name without its folder, a colon and the error, and none of it may be interpreted on the way to
// the screen.
TEST_F(ModernSkinActions, TheBannerShowsTheMessageAsWritten) {
    showAt(1440, 900);
    EXPECT_FALSE(skin->banner()->isVisible());
    queueUp({"/m/<b>x<br>.mod"}, 0);
    fake.setNumber("qz_engine_play", -1);
    fake.setError("<i>formato</i> & co");
    controller->playIndex(0);
    settle();
    // Stops the test here if there is no message, as the optional is dereferenced below.
    ASSERT_TRUE(controller->message().has_value());
    EXPECT_TRUE(skin->banner()->isVisible());
    EXPECT_EQ(skin->banner()->text(), *controller->message());
    EXPECT_EQ(skin->banner()->text(), "<b>x<br>.mod: <i>formato</i> & co");
    // The width of 2000 leaves room for the whole message, so a second entry would mean that the
    // line-break tag in the file name had been obeyed.
    EXPECT_EQ(skin->banner()->textPainter().lines(2000), QStringList{"<b>x<br>.mod: <i>formato</i> & co"});
}

TEST_F(ModernSkinActions, DroppedPlaylistsOpenTheirPageAndEveryDropIsConfirmed) {
    // Long enough that the bar cannot time out between a drop and the checks on its text.
    modern::MessageBar::setDuration(60000);
    showAt(1440, 900);
    // Only playlists: the page of the last one shows.
    skin->fileDrop()->handle({"enter", {}});
    EXPECT_TRUE(skin->dropOverlay()->isVisible());
    EXPECT_EQ(skin->dropOverlay()->title(), catalogue("en")->dropTitle());
    setCollected({});
    skin->fileDrop()->handle(
        {"drop", embed::ChannelValue(embed::ChannelList{std::string("/p/a.m3u"), std::string("/p/b.m3u")})});
    EXPECT_FALSE(skin->dropOverlay()->isVisible());
    EXPECT_EQ(skin->state().section(), modern::Section::playlist);
    ASSERT_TRUE(skin->state().shownPlaylist().has_value());
    // The playlists are opened in the order dropped, so b.m3u is the last in the controller's list
    // and its page is the one to show.
    EXPECT_EQ(controller->playlists().back().id, *skin->state().shownPlaylist());
    auto* bar = modern::MessageBar::of(skin);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->text().contains("/p/b.m3u"));

    // Tracks and playlists together stay on the page shown.
    skin->state().show(modern::Section::nowPlaying);
    setCollected({"/m/a.mod"});
    skin->fileDrop()->handle(
        {"drop", embed::ChannelValue(embed::ChannelList{std::string("/m/a.mod"), std::string("/p/c.m3u")})});
    EXPECT_EQ(skin->state().section(), modern::Section::nowPlaying);
    // The count is 1 although two files were dropped: the playlist is not counted as a queued
    // track.
    EXPECT_TRUE(bar->text().contains(catalogue("en")->addedToQueue(1)));
    modern::MessageBar::setDuration(2000);
}

// section() holds the page that was asked for and shownSection() the page really displayed.
// Deleting the playlist changes only the second, which falls back to the now-playing page.
TEST_F(ModernSkinActions, AVanishedPlaylistShowsTheNowPlayingPageUntilItReturns) {
    showAt(1440, 900);
    const std::int64_t id = *controller->createPlaylist("Chip");
    skin->state().show(modern::Section::playlist, id);
    EXPECT_EQ(skin->state().shownSection(), modern::Section::playlist);
    EXPECT_TRUE(skin->miniPlayer()->isVisible());
    auto kept = library->lists;
    controller->deletePlaylist(id);
    settle();
    EXPECT_EQ(skin->state().section(), modern::Section::playlist);
    EXPECT_EQ(skin->state().shownSection(), modern::Section::nowPlaying);
    EXPECT_TRUE(skin->mainColumn()->isVisible());
}

TEST_F(ModernSkinActions, ChoosingTheLibraryAgainReturnsToItsRoot) {
    library->rootFolder = "/music";
    // restore() has to follow the assignment above, as it is what makes the browser take up the
    // stored root folder.
    controller->browser().restore();
    showAt(1440, 900);
    skin->state().show(modern::Section::library);
    controller->browser().openSubfolder("chip");
    ASSERT_FALSE(controller->browser().path().isEmpty());
    skin->state().show(modern::Section::nowPlaying);
    skin->state().show(modern::Section::library);
    EXPECT_FALSE(controller->browser().path().isEmpty());
    // The library is already the current section this time, and that is what clears the path. The
    // call before it came from another page and kept the open subfolder.
    skin->state().show(modern::Section::library);
    EXPECT_TRUE(controller->browser().path().isEmpty());
}

TEST_F(ModernSkinActions, ASecondMessageReplacesTheFirstAndStaysItsOwnTime) {
    showAt(1440, 900);
    modern::MessageBar::setDuration(300);
    modern::notify(skin, "first");
    auto* bar = modern::MessageBar::of(skin);
    EXPECT_EQ(bar->text(), "first");
    QTest::qWait(200);
    modern::notify(skin, "second");
    EXPECT_EQ(bar->text(), "second");
    // About 400 ms have now passed since the first message, beyond its 300 ms, but only 200 ms
    // since the second. A timer left running from the first would already have hidden the bar.
    QTest::qWait(200);
    EXPECT_TRUE(bar->isVisible()) << "the second message counts from its own arrival";
    EXPECT_TRUE(processUntil([&] { return !bar->isVisible(); }));
    modern::MessageBar::setDuration(2000);
}

TEST_F(ModernSkinActions, AMinimisedWindowFollowsThePollOnceItComesBack) {
    playing(2, 30.0, 90.0);
    showAt(1440, 900);
    const modern::ProgressBar* progress = skin->mainColumn()->nowPlaying()->progress();
    EXPECT_EQ(progress->positionText(), formatTime(30.0));

    window->showMinimized();
    settle();
    setStatus(PlaybackState::playing, 0, 1, 42.0, 90.0);
    controller->refresh();
    settle();
    // The controller already has 42 s, but the label keeps the old time while the window is
    // minimised.
    EXPECT_EQ(progress->positionText(), formatTime(30.0));

    // No refresh() follows the restore: the skin must catch up with the state the controller
    // already holds.
    window->showNormal();
    settle();
    EXPECT_EQ(progress->positionText(), formatTime(42.0));
}

// Paints that reach the window while 30 polls change nothing but the scope.
TEST_F(ModernSkinActions, OnlyTheScopeRepaintsWhileNothingElseChanges) {
    playing(8, 30.0, 90.0);
    fake.setScope({0.25F, -0.25F, 0.5F, -0.5F}, 2);
    showAt(1440, 900);
    controller->refresh();
    settle();

    // Collects the painted area of each widget. A paint event's region is in the widget's own
    // coordinates, so it is moved into window coordinates before being added, which makes regions
    // of different widgets comparable.
    struct PaintLog : QObject {
        std::map<QWidget*, QRegion> painted;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && watched->isWidgetType()) {
                auto* widget = static_cast<QWidget*>(watched);
                const QRegion region = static_cast<QPaintEvent*>(event)->region();
                painted[widget] += region.translated(widget->mapTo(widget->window(), QPoint(0, 0)));
            }
            // Returning false lets the event go on to its widget, so that logging does not alter
            // the painting it observes.
            return false;
        }
    } log;
    // A filter on the application object sees the events of every widget, so a repaint anywhere is
    // caught. It goes in only after the first paints have settled.
    qApp->installEventFilter(&log);
    for (int poll = 0; poll < 30; ++poll) {
        controller->refresh();
        settle();
    }
    qApp->removeEventFilter(&log);

    auto* scope = skin->mainColumn()->scope();
    const auto inWindow = [&](QWidget* widget) {
        return QRect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
    };
    const QRegion allowed = QRegion(inWindow(scope->left()->trace())) + QRegion(inWindow(scope->right()->trace()));
    ASSERT_FALSE(log.painted.empty()) << "the scope got new samples at every poll";
    EXPECT_TRUE(log.painted.contains(scope->left()->trace()));
    for (const auto& [widget, region] : log.painted) {
        // Subtracting the allowed area leaves whatever was painted outside the two traces, so an
        // empty remainder means that the paint stayed within them.
        EXPECT_TRUE((region - allowed).isEmpty())
            << widget->metaObject()->className() << " " << widget->objectName().toStdString() << " painted outside";
        // The traces cover their areas: the tiles and panels under them are not painted again.
        EXPECT_TRUE(widget == scope->left()->trace() || widget == scope->right()->trace())
            << widget->metaObject()->className() << " painted under a trace";
    }
}

// Layout passes that polls changing nothing but the scope ask for, wide and narrow.
TEST_F(ModernSkinActions, PollsThatChangeOnlyTheScopeLayNothingOut) {
    playing(8, 30.0, 90.0);
    // The skin turns wide at a window width of 1228, so these two sizes cover both arrangements.
    for (const QSize& size : {QSize(1440, 900), QSize(900, 900)}) {
        SCOPED_TRACE(std::to_string(size.width()));
        showAt(size.width(), size.height());
        controller->refresh();
        settle();
        struct LayoutLog : QObject {
            int requests = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                // Qt posts a LayoutRequest to a widget whose layout has to be redone, so a label
                // that changes its size hint at a poll would show up in this count.
                requests += event->type() == QEvent::LayoutRequest ? 1 : 0;
                return false;
            }
        } log;
        qApp->installEventFilter(&log);
        for (int poll = 0; poll < 10; ++poll) {
            // The first sample climbs from 0.0 to 0.9 over the ten polls, so the scope has
            // something new to draw each time and the zero below is not owed to unchanged data.
            fake.setScope({0.1F * static_cast<float>(poll), 0.0F, -0.2F, 0.3F}, 2);
            controller->refresh();
            settle();
        }
        qApp->removeEventFilter(&log);
        EXPECT_EQ(log.requests, 0);
    }
}

} // namespace
