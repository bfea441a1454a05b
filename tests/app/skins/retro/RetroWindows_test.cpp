/*
 * Drives the retro skin's widgets and checks both directions of their work: what they show for a
 * given playback state, and which controller or engine changes a click, drag or key causes. The
 * fixture tests set up a fake engine and a controller, then show the skin or call a widget's own
 * functions directly. A state changed after the skin is up reaches the widgets through
 * controller->refresh() and settle(), in that order. Tests that count engine calls clear the
 * fake's log just before the gesture, so that calls made while starting the track don't count.
 */
#include "RetroSkinFixture.h"

#include "app/update/UpdateTesting.h"
#include "skins/KnobControl.h"
#include "skins/TextView.h"
#include "skins/retro/ChannelBox.h"
#include "skins/retro/ChannelStrip.h"
#include "skins/retro/HelloBody.h"
#include "skins/retro/HelloWindow.h"
#include "skins/retro/InfoRow.h"
#include "skins/retro/InfoWindow.h"
#include "skins/retro/NowPlayingWindow.h"
#include "skins/retro/OutputWindow.h"
#include "skins/retro/Palette.h"
#include "skins/retro/PixelSlider.h"
#include "skins/retro/ProgressStrip.h"
#include "skins/retro/RetroButton.h"
#include "skins/retro/StageLamp.h"
#include "skins/retro/TextButton.h"
#include "skins/retro/UpdateHint.h"
#include "skins/retro/VividtoneWindow.h"
#include "skins/retro/VuMeter.h"
#include "support/LogicalGrab.h"
#include "support/PaintLog.h"
#include "update/Updater.h"
#include "update/Updates.h"

#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <limits>
#include <numbers>

using nlohmann::json;
using qz::test::manifestFor;
using namespace qz::test;

namespace {

using RetroWindows = RetroSkinTest;

// Picks the third element of every recorded seek call, which holds the position in seconds, and
// keeps the order of the calls. The result tells both how often a gesture sought and where to, and
// compares directly with a JSON literal.
json seeks(const FakeCore& fake) {
    json found = json::array();
    for (const auto& call : fake.callsOf("qz_engine_seek")) {
        found.push_back(call[2]);
    }
    return found;
}

// Press and release land on the same point with no move between them, so a widget that follows the
// mouse is given a single position.
void pressAt(QWidget* widget, QPoint at) {
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
}

// Interleaves two channels into frames: {0.1, -0.1} and {1, -1} become 0.1, 1, -0.1, -1. The left
// channel sets the length, so the right one must be at least as long or the index runs past its
// end.
std::vector<float> stereo(const std::vector<float>& left, const std::vector<float>& right) {
    std::vector<float> samples;
    for (std::size_t i = 0; i < left.size(); ++i) {
        samples.push_back(left[i]);
        samples.push_back(right[i]);
    }
    return samples;
}

// The level is three times the RMS, held to the range 0 to 1. An RMS of 0.1 gives 0.3 and lights 3
// of the 11 segments; 1/3 just reaches 1.0; the full-scale square would give 3.0 and stops at 1.0.
// Input that yields no usable number counts as silence.
TEST(RetroOutputLevel, ThreeTimesTheRmsOfEachChannel) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> square;
    std::vector<float> tenth;
    std::vector<float> third;
    std::vector<float> broken;
    for (int i = 0; i < 1024; ++i) {
        square.push_back(i % 64 < 32 ? 1.0F : -1.0F);
        // A square wave of amplitude a has an RMS of a.
        tenth.push_back(i % 2 == 0 ? 0.1F : -0.1F);
        third.push_back(i % 2 == 0 ? 1.0F / 3 : -1.0F / 3);
        broken.push_back(nan);
    }
    // The left and lit fields are the expected results for channel 0. Channel 1 carries the
    // full-scale square in each case that has frames.
    struct Case {
        const char* name;
        std::vector<float> samples;
        double left;
        int lit;
    };
    const Case cases[] = {
        {"full-scale square", square, 1.0, 11}, {"rms 0.1", tenth, 0.3, 3}, {"rms 1/3", third, 1.0, 11},
        {"not a number", broken, 0.0, 0},       {"no frames", {}, 0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> samples = c.samples.empty() ? std::vector<float>{} : stereo(c.samples, square);
        const double level = retro::OutputWindow::level(samples, 0);
        EXPECT_NEAR(level, c.left, 1e-6);
        EXPECT_EQ(retro::VuMeter::litFor(level), c.lit);
        // The right channel must stay at 1.0 whatever the left one holds. This catches swapped
        // channels, since the 0.1 case would then read 1.0 on the left, and it shows that NaN in
        // one channel doesn't spread to the other.
        if (!samples.empty()) {
            EXPECT_DOUBLE_EQ(retro::OutputWindow::level(samples, 1), 1.0);
        }
    }
    // A lone sample without its partner makes no frame.
    EXPECT_EQ(retro::OutputWindow::level({0.5F}, 0), 0.0);
}

TEST_F(RetroWindows, TheMetersLightTheSegmentsOfTheScope) {
    std::vector<float> left;
    std::vector<float> right;
    for (int i = 0; i < 1024; ++i) {
        left.push_back(i % 2 == 0 ? 0.1F : -0.1F);
        right.push_back(i % 2 == 0 ? 1.0F : -1.0F);
    }
    // The second argument counts frames, not samples: the 2048 interleaved values make 1024
    // frames.
    fake.setScope(stereo(left, right), 1024);
    playing(0);
    showAt(1440, 900);
    retro::VuMeter* meter = skin->output()->meter(0);
    EXPECT_EQ(meter->lit(), 3);
    EXPECT_EQ(skin->output()->meter(1)->lit(), 11);
    // Segment k is the k-th from the bottom, 13 pixels apart; its middle shows its colour.
    const QImage image = logicalGrab(*meter);
    // Image rows grow downwards while segments count from the bottom, hence 10 - k. Segment 0 is
    // sampled at row 10 * 13 + 5 = 135 and segment 10 at row 5.
    auto middleOf = [&](int k) { return image.pixel(15, (10 - k) * 13 + 5); };
    EXPECT_EQ(middleOf(0), retro::palette::teal);
    EXPECT_EQ(middleOf(2), retro::palette::teal);
    // With 3 lit, the segments 0 to 2 are coloured and 3 is the first dark one, so indices 2 and 3
    // check both sides of the edge.
    EXPECT_EQ(middleOf(3), retro::palette::paper);
    EXPECT_EQ(middleOf(10), retro::palette::paper);
    const QImage full = logicalGrab(*skin->output()->meter(1));
    EXPECT_EQ(full.pixel(15, 10 * 13 + 5), retro::palette::teal);
    // These rows count from the top, unlike middleOf: row 3 is segment 7 and row 0 is segment 10.
    // A full meter thus runs from teal through lavender to pink at the top.
    EXPECT_EQ(full.pixel(15, 3 * 13 + 5), retro::palette::lavender);
    EXPECT_EQ(full.pixel(15, 0 * 13 + 5), retro::palette::pink);

    // Samples that are not numbers light nothing.
    fake.setScope(std::vector<float>(2048, std::numeric_limits<float>::quiet_NaN()), 1024);
    controller->refresh();
    settle();
    EXPECT_EQ(meter->lit(), 0);
}

// Replays partial repaints onto a picture of the previous state. A segment that changed but wasn't
// repainted keeps its old pixels in that picture, so the comparison with a freshly drawn meter
// fails.
TEST(RetroMeter, RepaintsOnlyTheSegmentsThatTurnOnOrOff) {
    retro::VuMeter meter(QStringLiteral("L"));
    meter.setLevel(0.3);
    meter.show();
    // The first full paint has to be over before logging starts, or it would be taken for the
    // repaint of a level change.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));
    qz::test::PaintLog log(meter);
    // Renders a new meter that has no earlier state, as the reference picture. The image is filled
    // first because a new QImage holds undefined pixels, and DrawChildren alone leaves out the
    // window background, so the paper colour shows where the meter paints nothing.
    const auto whole = [](double level) {
        retro::VuMeter fresh(QStringLiteral("L"));
        fresh.setLevel(level);
        QImage image(fresh.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor::fromRgba(retro::palette::paper));
        fresh.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    QImage shown = whole(0.3);
    // From 3 lit segments to 4, 11, 0 and 5; none of the repaints reaches the label under the meter.
    for (double level : {0.4, 1.0, 0.0, 0.45}) {
        SCOPED_TRACE(level);
        log.clear();
        meter.setLevel(level);
        // A widget's update() merely schedules a paint; the event loop has to run before the log
        // holds anything.
        QCoreApplication::processEvents();
        // An empty region would pass the next check by itself, since the bottom of an empty
        // rectangle is -1.
        ASSERT_FALSE(log.region().isEmpty());
        EXPECT_LT(log.region().boundingRect().bottom(), retro::VuMeter::segments * 13);
        // The picture carries over to the next level, so a mistake in one step would also show in
        // later ones.
        log.repaintOnto(shown, QColor::fromRgba(retro::palette::paper));
        EXPECT_EQ(shown, whole(level));
    }
}

// With nothing queued, an unknown duration reads --:-- while the position still reads 00:00, and
// the info window falls back to a single state row in place of the track details.
TEST_F(RetroWindows, AnEmptyQueueIsReady) {
    showAt(1440, 900);
    const auto& t = texts();
    retro::NowPlayingWindow* now = skin->nowPlaying();
    EXPECT_EQ(now->heading()->text(), t.ready().toUpper());
    EXPECT_EQ(now->title()->text(), "QUAVERLARK");
    EXPECT_EQ(now->subLine()->text(), t.noTrack().toUpper());
    EXPECT_EQ(now->subsongCount()->text(), "1 / 1");
    EXPECT_TRUE(now->addButton()->isHidden());
    EXPECT_TRUE(now->channelStrip()->isHidden());
    EXPECT_EQ(now->position()->text(), "00:00");
    EXPECT_EQ(now->duration()->text(), "/ --:--");
    ASSERT_EQ(skin->info()->rows().size(), 1U);
    EXPECT_EQ(skin->info()->rows()[0]->label()->text(), t.detailsState().toUpper());
    EXPECT_EQ(skin->info()->rows()[0]->value()->text(), t.noTrack());
    EXPECT_EQ(skin->hello()->body()->text(), t.mascotWelcome());
}

// Follows one track through playing, a change of subsong and a pause. The engine counts subsongs
// from 0 and the window from 1, so status subsong 1 of 3 shows as "2 / 3". Times are in seconds:
// 65 becomes 01:05 and 130 becomes 02:10.
TEST_F(RetroWindows, APlayingTrackFillsTheNowPlayingAndInfoWindows) {
    queueUp({"/m/one.mod", "/m/two.mod", "/music/chip/alpha.mod"}, 2);
    setDetails(4, "Alpha Song", 3);
    controller->playIndex(2);
    setStatus(PlaybackState::playing, 1, 3, 65.0, 130.0);
    controller->refresh();
    showAt(1440, 900);
    const auto& t = texts();
    retro::NowPlayingWindow* now = skin->nowPlaying();
    EXPECT_EQ(now->heading()->text(), t.nowPlayingHeading() + " · 3/3");
    EXPECT_EQ(now->title()->text(), "ALPHA SONG");
    EXPECT_EQ(now->subLine()->text(), "ALPHA.MOD · PROTRACKER · OPENMPT");
    EXPECT_EQ(now->position()->text(), "01:05");
    EXPECT_EQ(now->duration()->text(), "/ 02:10");
    EXPECT_EQ(now->playButton()->toolTip(), t.pause());
    EXPECT_TRUE(now->playButton()->active());
    EXPECT_EQ(now->subsongCount()->text(), "2 / 3");
    EXPECT_FALSE(now->addButton()->isHidden());
    EXPECT_EQ(now->addButton()->toolTip(), t.addSubsongToPlaylist());
    EXPECT_EQ(skin->hello()->body()->text(), t.mascotEnjoy());

    // Labels are in capitals but values keep their case. The file row shows x.mod, the name in the
    // track details, while the line under the title shows ALPHA.MOD, taken from the queued path.
    const std::vector<std::pair<QString, QString>> rows{
        {t.detailsFormat().toUpper(), "ProTracker"}, {t.detailsBackend().toUpper(), "openmpt"},
        {t.detailsFile().toUpper(), "x.mod"},        {t.detailsPacker().toUpper(), t.detailsNoPacker()},
        {t.detailsSubsongs().toUpper(), "3"},
    };
    ASSERT_EQ(skin->info()->rows().size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(skin->info()->rows()[i]->label()->text(), rows[i].first);
        EXPECT_EQ(skin->info()->rows()[i]->value()->text(), rows[i].second);
    }
    // Digits show in the terminal face, words in the pixel face.
    EXPECT_EQ(skin->info()->rows()[4]->value()->style().family, "VT323");
    EXPECT_EQ(skin->info()->rows()[0]->value()->style().family, "PixelifySans");

    // The up button selects the third subsong; on the third it asks for a fourth the controller refuses.
    fake.clearCalls();
    // The window shows "2 / 3", which is index 1, so the click must ask for index 2.
    QTest::mouseClick(now->nextSubsongButton(), Qt::LeftButton);
    ASSERT_EQ(fake.callsOf("qz_engine_select_subsong").size(), 1U);
    EXPECT_EQ(fake.callsOf("qz_engine_select_subsong")[0][2], 2);
    // The test reports the new subsong itself, and the counter follows this status. At index 2 of
    // 3 the next click would ask for index 3, which is out of range and must not reach the engine.
    setStatus(PlaybackState::playing, 2, 3, 1.0, 130.0);
    controller->refresh();
    settle();
    EXPECT_EQ(now->subsongCount()->text(), "3 / 3");
    fake.clearCalls();
    QTest::mouseClick(now->nextSubsongButton(), Qt::LeftButton);
    EXPECT_TRUE(fake.callsOf("qz_engine_select_subsong").empty());

    // Playing stops: the pause turns to play, the mascot asks for it.
    setStatus(PlaybackState::paused, 2, 3, 1.0, 130.0);
    controller->refresh();
    settle();
    EXPECT_EQ(now->playButton()->toolTip(), t.play());
    EXPECT_FALSE(now->playButton()->active());
    EXPECT_EQ(skin->hello()->body()->text(), t.mascotPressPlay());
}

TEST_F(RetroWindows, TheAddButtonAddsThePlayingSubsongToAPlaylist) {
    const std::int64_t id = *controller->createPlaylist("Chip");
    // The last two arguments are the subsong count and the playing subsong. The playlist entry
    // must store that same zero-based 1, not the 2 that the window would show.
    playing(0, 10.0, 90.0, 3, 1);
    showAt(1440, 900);
    retro::NowPlayingWindow* now = skin->nowPlaying();
    QTest::mouseClick(now->addButton(), Qt::LeftButton);
    QMenu* menu = now->addMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions()[0]->text(), "Chip");
    EXPECT_EQ(menu->actions().back()->text(), texts().newPlaylistMenu());
    // Clicking the middle of the entry's rectangle goes through the menu's own mouse handling, so
    // the menu also closes, which triggering the action directly would not show.
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(menu->actions()[0]).center());
    EXPECT_FALSE(menu->isVisible());
    const std::vector<Track> entries = library->lists[id];
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].ref, "/music/chip/alpha.mod");
    EXPECT_EQ(entries[0].subsong, 1);
    EXPECT_TRUE(skin->hello()->body()->text().contains("Chip"));
    // A second tap closes the open menu.
    QTest::mouseClick(now->addButton(), Qt::LeftButton);
    ASSERT_TRUE(now->addMenu()->isVisible());
    QTest::mouseClick(now->addButton(), Qt::LeftButton);
    // Either outcome counts as closed: no menu at all, or one that is still there but hidden.
    EXPECT_TRUE(now->addMenu() == nullptr || !now->addMenu()->isVisible());
}

// A position on the strip means a share of the track's length, so seeking needs a finite length
// above zero and a strip with some width. The first half checks the arithmetic, the second half
// takes these conditions away one at a time.
TEST_F(RetroWindows, TheSeekStripSeeksOnlyAKnownPositiveLength) {
    playing(0, 10.0, 80.0);
    showAt(1440, 900);
    retro::ProgressStrip* strip = skin->nowPlaying()->strip();
    fake.clearCalls();
    // A quarter of an 80 second track is 20 seconds. The integer division can drop part of a
    // pixel, so the tolerance is the time that one pixel stands for.
    pressAt(strip, QPoint(strip->width() / 4, 14));
    ASSERT_EQ(seeks(fake).size(), 1U);
    EXPECT_NEAR(seeks(fake)[0].get<double>(), 20.0, 80.0 / strip->width());

    // Dragging seeks at every move.
    fake.clearCalls();
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(0, 14));
    // Qt reports a drag as a move with no causing button and the held button in the button set, so
    // the event is built that way. Press and move give the two expected seeks, 0.0 and 80.0; the
    // release at the same point adds none.
    QMouseEvent move(QEvent::MouseMove, QPointF(strip->width(), 14), strip->mapToGlobal(QPointF(strip->width(), 14)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &move);
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, QPoint(strip->width(), 14));
    EXPECT_EQ(seeks(fake), json::parse("[0.0, 80.0]"));

    struct Case {
        const char* name;
        double duration;
    };
    // -1 is the engine's unknown length.
    for (const Case& c : {Case{"unknown", -1.0}, Case{"zero", 0.0}, Case{"not a number", std::nan("")}}) {
        SCOPED_TRACE(c.name);
        setStatus(PlaybackState::playing, 0, 1, 10.0, c.duration);
        controller->refresh();
        settle();
        fake.clearCalls();
        pressAt(strip, QPoint(strip->width() / 2, 14));
        EXPECT_TRUE(seeks(fake).empty());
    }

    // A strip squeezed to no width has no point to seek to.
    setStatus(PlaybackState::playing, 0, 1, 10.0, 80.0);
    controller->refresh();
    strip->setFixedWidth(0);
    settle();
    fake.clearCalls();
    pressAt(strip, QPoint(0, 14));
    EXPECT_TRUE(seeks(fake).empty());
}

// At an amount of 0.5 the figure, the word and the six lamps agree on the processed sound. While
// comparing, the figure turns grey, the word names the original and all lamps go dark. The two
// buttons select a side rather than toggle, so a second click on the active one changes nothing.
TEST_F(RetroWindows, VividtoneAtHalfAndWhileComparing) {
    controller->setVividtone(0.5);
    showAt(1440, 900);
    const auto& t = texts();
    retro::VividtoneWindow* vivid = skin->vividtone();
    EXPECT_EQ(vivid->percentage()->text(), "050%");
    EXPECT_EQ(vivid->percentage()->style().color, QColor::fromRgba(retro::palette::ink));
    EXPECT_EQ(vivid->character()->text(), t.vividtoneGritty().toUpper());
    const std::array<double, 6> levels{0.5, 1.0, 0.5, 0.71, 0.44, 0.0};
    for (std::size_t i = 0; i < levels.size(); ++i) {
        EXPECT_NEAR(vivid->lamps()[i]->level(), levels[i], 0.01) << "lamp " << i;
    }
    EXPECT_EQ(vivid->knob()->value(), 0.5);
    EXPECT_EQ(vivid->knob()->label(), t.vividtoneKnob());
    EXPECT_FALSE(vivid->originalButton()->active());
    EXPECT_TRUE(vivid->processedButton()->active());
    // Tapping the active side does nothing; A starts comparing.
    QTest::mouseClick(vivid->processedButton(), Qt::LeftButton);
    EXPECT_FALSE(controller->comparing());
    QTest::mouseClick(vivid->originalButton(), Qt::LeftButton);
    ASSERT_TRUE(controller->comparing());
    settle();
    EXPECT_EQ(vivid->percentage()->style().color, QColor::fromRgba(retro::palette::grey));
    EXPECT_EQ(vivid->character()->text(), t.vividtoneOriginal().toUpper());
    for (const retro::StageLamp* lamp : vivid->lamps()) {
        EXPECT_EQ(lamp->level(), 0.0);
    }
    EXPECT_TRUE(vivid->originalButton()->active());
    QTest::mouseClick(vivid->originalButton(), Qt::LeftButton);
    EXPECT_TRUE(controller->comparing());
    QTest::mouseClick(vivid->processedButton(), Qt::LeftButton);
    EXPECT_FALSE(controller->comparing());
}

// One press of the right arrow brings the amount to 0.05. The figure is padded to three digits, so
// 5 percent shows as 005%.
TEST_F(RetroWindows, TheKnobTurnsTheAmount) {
    showAt(1440, 900);
    KnobControl* knob = skin->vividtone()->knob();
    knob->setFocus();
    QTest::keyClick(knob, Qt::Key_Right);
    EXPECT_NEAR(controller->vividtone(), 0.05, 1e-9);
    settle();
    EXPECT_EQ(skin->vividtone()->percentage()->text(), "005%");
}

// A 100 px drag from nothing in ten moves, each taken in by the controller before the next, is half the
// amount: the figure and the word agree.
TEST_F(RetroWindows, AHundredPixelDragFromNothingShowsHalfAsGritty) {
    controller->setVividtone(0.0);
    showAt(1440, 900);
    KnobControl* knob = skin->vividtone()->knob();
    QTest::mousePress(knob, Qt::LeftButton, {}, QPoint(10, 50));
    // Ten moves from x = 20 to x = 110 each add 10 pixels, worth 0.05. Settling in between lets
    // the new amount travel back to the knob before the next move arrives.
    for (int x = 20; x <= 110; x += 10) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 50), knob->mapToGlobal(QPointF(x, 50)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(knob, &move);
        settle();
    }
    QTest::mouseRelease(knob, Qt::LeftButton, {}, QPoint(110, 50));
    // Exact equality matters here. Adding 0.05 ten times in doubles gives 0.49999999999999994, so
    // a knob that summed its rounded steps would fail.
    EXPECT_EQ(controller->vividtone(), 0.5);
    EXPECT_EQ(skin->vividtone()->percentage()->text(), "050%");
    EXPECT_EQ(skin->vividtone()->character()->text(), texts().vividtoneGritty().toUpper());
}

// A click on a box changes the controller's mute or solo set, and the box then shows the resulting
// audibility. The reset button is enabled as long as either set has an entry, and clears both.
TEST_F(RetroWindows, ChannelBoxesFollowMuteAndSolo) {
    playing(3);
    showAt(1440, 900);
    const auto& t = texts();
    retro::ChannelStrip* strip = skin->nowPlaying()->channelStrip();
    ASSERT_FALSE(strip->isHidden());
    ASSERT_EQ(strip->boxes().size(), 3U);
    EXPECT_FALSE(strip->resetButton()->isEnabled());
    EXPECT_EQ(strip->resetButton()->label(), t.channelsAll().toUpper());

    // The upper part mutes, the lower part solos.
    retro::ChannelBox* first = strip->boxes()[0];
    pressAt(first, QPoint(19, 10));
    settle();
    EXPECT_EQ(controller->muted(), (std::set<int>{0}));
    EXPECT_FALSE(first->state().audible);
    EXPECT_TRUE(strip->resetButton()->isEnabled());
    EXPECT_TRUE(first->accessibleName().endsWith(", " + t.channelMutedState()));
    EXPECT_TRUE(first->tip(QPoint(19, 10)).endsWith(" · " + t.channelClickToUnmute()));
    // A silenced voice shows grey on the dither.
    EXPECT_EQ(logicalGrab(*first).pixel(3, 3), retro::palette::lightGrey);

    // Channel 0 was muted above, yet once it is soloed it must be audible. With all three soloed,
    // none silences another.
    for (retro::ChannelBox* box : strip->boxes()) {
        pressAt(box, QPoint(19, 40));
    }
    settle();
    EXPECT_EQ(controller->soloed(), (std::set<int>{0, 1, 2}));
    for (const retro::ChannelBox* box : strip->boxes()) {
        EXPECT_TRUE(box->state().audible);
        EXPECT_TRUE(box->state().soloed);
        EXPECT_EQ(box->tip(QPoint(19, 40)), t.channelUnsolo());
    }
    EXPECT_TRUE(strip->resetButton()->isEnabled());
    QTest::mouseClick(strip->resetButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(controller->muted().empty());
    EXPECT_TRUE(controller->soloed().empty());
    EXPECT_FALSE(strip->resetButton()->isEnabled());
}

TEST_F(RetroWindows, AVoiceWithoutANameIsCountedAsAMidiChannel) {
    const json info = {{"file", "x.mid"},
                       {"packers", json::array()},
                       {"backend", "fluidsynth"},
                       {"format", ""},
                       {"player", "SMF"},
                       {"title", ""},
                       {"author", ""},
                       {"subsongCount", 1},
                       {"duration", 10.0},
                       {"channels", {"", "Voce 2"}}};
    fake.setText("qz_engine_track_info", info.dump().c_str());
    queueUp({"/m/song.mid"}, 0);
    controller->playIndex(0);
    showAt(1440, 900);
    const auto& boxes = skin->nowPlaying()->channelStrip()->boxes();
    ASSERT_EQ(boxes.size(), 2U);
    EXPECT_EQ(boxes[0]->state().label, texts().channelMidi("1"));
    EXPECT_EQ(skin->nowPlaying()->subLine()->text(), "SONG.MID · SMF · FLUIDSYNTH");
    EXPECT_EQ(skin->nowPlaying()->title()->text(), "SONG.MID");
}

// The track starts 11 pixels in from either edge, so the volume is (x - 11) / (w - 22): 0 at x =
// 11 and 1 at x = w - 11. The middle is allowed one pixel of error because of the integer
// division.
TEST_F(RetroWindows, TheVolumeSliderSetsTheVolumeAcrossItsTrack) {
    showAt(1440, 900);
    retro::PixelSlider* slider = skin->output()->slider();
    const int w = slider->width();
    pressAt(slider, QPoint(11, 20));
    EXPECT_DOUBLE_EQ(controller->volume(), 0.0);
    pressAt(slider, QPoint(w - 11, 20));
    EXPECT_DOUBLE_EQ(controller->volume(), 1.0);
    pressAt(slider, QPoint(11 + (w - 22) / 2, 20));
    EXPECT_NEAR(controller->volume(), 0.5, 1.0 / (w - 22));
    EXPECT_EQ(slider->accessibleName(), texts().volume());
    // Too narrow to have a track, it does nothing.
    slider->setMinimumWidth(0);
    // A width of 20 leaves 20 - 22 = -2 pixels of track, which can't be divided into a volume.
    slider->setFixedWidth(20);
    const double before = controller->volume();
    pressAt(slider, QPoint(5, 20));
    EXPECT_EQ(controller->volume(), before);
}

TEST_F(RetroWindows, TheMascotsSizeFollowsTheHeightUnderTheTitleBar) {
    struct Case {
        int height;
        int mascot;
        bool bubble;
        int maxLines;
    };
    // The heights sit on both sides of each limit: 220 and up gives the large mascot and 12 lines,
    // 110 to 219 the small one and 6 lines, and below 110 the bubble goes and the mascot grows
    // back to 64.
    const Case cases[] = {{220, 96, true, 12}, {219, 40, true, 6}, {110, 40, true, 6}, {109, 64, false, 0}};
    const QString longText = QString("word ").repeated(120);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        retro::HelloBody::Band band = retro::HelloBody::band(c.height);
        EXPECT_EQ(band.mascot, c.mascot);
        EXPECT_EQ(band.maxLines, c.maxLines);
        // The same on screen: a body of that height, clipped inside it.
        retro::HelloBody probe;
        probe.resize(240, c.height);
        probe.setText(c.height >= 220 ? longText : "hi");
        EXPECT_EQ(probe.mascot()->width(), c.mascot);
        EXPECT_EQ(!probe.bubbleRect().isEmpty(), c.bubble);
        // The tooltip holds the whole text, so it can still be read where the bubble is cut short
        // or absent.
        EXPECT_EQ(probe.mascot()->toolTip(), probe.text());
        EXPECT_TRUE(probe.rect().contains(probe.mascot()->geometry()));
        if (c.bubble) {
            EXPECT_TRUE(probe.rect().contains(probe.bubbleRect()));
            EXPECT_LE(probe.bubbleLines().size(), c.maxLines);
        }
    }
    // Twelve lines of a long text fit a tall body; the last line ends in an ellipsis.
    retro::HelloBody tall;
    tall.resize(240, 600);
    tall.setText(longText);
    ASSERT_EQ(tall.bubbleLines().size(), 12);
    EXPECT_TRUE(tall.bubbleLines().back().endsWith(QChar(0x2026)));
}

// An updater that finds build 5 at once.
class FindingUpdater : public Updater {
public:
    FindingUpdater() : Updater(QUrl(QStringLiteral("https://example.invalid/updates/")), {}, {}, {}) {}

    // Calls back before returning, so a test can read the manifest right after check() without
    // running the event loop.
    void check(QObject*, std::function<void(std::optional<UpdateManifest>)> done, Failed) const override {
        done(manifestFor("installer"));
    }
    void download(QObject*, const UpdateManifest&, std::function<void(double)>, std::function<void(const QString&)>,
                  Failed) const override {}
    void cleanUp() const override {}
};

// Raises the possible texts from the lowest rank to the highest: welcome, press play, update hint,
// controller message, notice. The earlier conditions stay in place, so each new text must win over
// those below it.
TEST_F(RetroWindows, TheBubbleSpeaksByPriority) {
    Updates updates(std::make_unique<FindingUpdater>(), [] {});
    // The fixture's window goes first, so that none is left over when makeController() puts
    // another controller in place.
    window.reset();
    makeController(std::make_unique<MemoryLibrary>(), &updates);
    const auto t = catalogue("en");
    const std::optional<QString> notice = QStringLiteral("notice");
    auto says = [&](const std::optional<QString>& shown) { return retro::HelloWindow::text(*t, *controller, shown); };

    EXPECT_EQ(says(std::nullopt), t->mascotWelcome());
    setCollected({"/m/a.mod"});
    controller->addPaths({"/m/a.mod"});
    // A message from adding the path would outrank both the press-play text and the update hint,
    // so there must be none yet.
    ASSERT_FALSE(controller->message().has_value());
    EXPECT_EQ(says(std::nullopt), t->mascotPressPlay());

    updates.check(true);
    ASSERT_TRUE(updates.manifest().has_value());
    const QString hint = t->updateMascotHint(t->updateMenuAvailable(), "0.1.4");
    EXPECT_EQ(retro::updateHint(*t, &updates), hint);
    EXPECT_EQ(retro::updateHint(*t, nullptr), std::nullopt);
    EXPECT_EQ(says(std::nullopt), hint);

    fake.setError("file non trovato");
    // A negative result makes the play call fail, and the controller then holds an error message
    // that ranks above the hint.
    fake.setNumber("qz_engine_play", -1);
    controller->playIndex(0);
    ASSERT_TRUE(controller->message().has_value());
    EXPECT_EQ(says(std::nullopt), *controller->message());
    EXPECT_EQ(says(notice), "notice");
}

} // namespace
