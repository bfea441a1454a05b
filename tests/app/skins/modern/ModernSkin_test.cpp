#include "SkinFixture.h"

#include "player/FileDrop.h"
#include "skins/modern/Aside.h"
#include "skins/modern/ChannelStrip.h"
#include "skins/modern/ErrorBanner.h"
#include "skins/modern/Header.h"
#include "skins/modern/MainColumn.h"
#include "skins/modern/MessageBar.h"
#include "skins/modern/MiniPlayer.h"
#include "skins/modern/NowPlaying.h"
#include "skins/modern/Panel.h"
#include "skins/modern/QueuePanel.h"
#include "skins/modern/Sidebar.h"
#include "skins/modern/SubsongSpans.h"
#include "skins/modern/TextStyles.h"
#include "skins/modern/TrackHeading.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QScrollArea>
#include <QScrollBar>

using nlohmann::json;
using namespace qz::test;

namespace {

using ModernSkin = SkinTest;

// Grabs of the skin, kept under the build folder for a person to look at.
void saveArtefact(QWidget* view, const QString& name) {
    EXPECT_TRUE(view->grab().save(artefactPath(name)));
}

QString accessibleName(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
}

TEST_F(ModernSkin, TheLayoutFollowsTheWidthAvailableInsideTheMargins) {
    playing(4);
    std::vector<float> wave;
    for (int i = 0; i < 1024; ++i) {
        wave.push_back(static_cast<float>(0.8 * std::sin(i / 9.0)));
        wave.push_back(static_cast<float>(0.5 * std::sin(i / 23.0)));
    }
    fake.setScope(wave, 1024);
    controller->setVividtone(0.62);
    controller->refresh();
    // 1180 px inside the 24 px margins is wide; the window is tall enough for the page not to scroll.
    showAt(1228, 960);
    ASSERT_TRUE(skin->wide());
    EXPECT_EQ(skin->sidebar()->width(), 232);
    EXPECT_TRUE(skin->aside()->isVisible());
    EXPECT_EQ(skin->aside()->width(), 320);
    EXPECT_TRUE(skin->mainColumn()->wide());
    EXPECT_FALSE(skin->narrowPage()->isVisible());
    EXPECT_TRUE(skin->aside()->details()->isVisible());
    const QRect page = skin->mainColumn()->geometry();
    EXPECT_EQ(page.width(), 1180 - 232 - 20 - 20 - 320);
    saveArtefact(window.get(), QStringLiteral("offscreen-1228.png"));

    skin->resize(1227, 960);
    window->resize(1227, 960);
    settle();
    ASSERT_FALSE(skin->wide());
    EXPECT_EQ(skin->sidebar()->width(), 216);
    EXPECT_TRUE(skin->narrowPage()->isVisible());
    // The queue and the details now come at the end of the scrolling now-playing page.
    EXPECT_TRUE(skin->narrowPage()->widget()->isAncestorOf(skin->aside()));
    EXPECT_TRUE(skin->narrowPage()->widget()->isAncestorOf(skin->mainColumn()));
    EXPECT_EQ(skin->mainColumn()->lowerRow()->height(), 300);
    EXPECT_TRUE(skin->aside()->details()->isVisible());
    saveArtefact(window.get(), QStringLiteral("offscreen-narrow.png"));

    // The other pages show the compact bar; narrow, without the aside.
    skin->state().show(modern::Section::library);
    settle();
    EXPECT_TRUE(skin->miniPlayer()->isVisible());
    EXPECT_FALSE(skin->aside()->isVisible());
    EXPECT_FALSE(skin->mainColumn()->isVisible());
    saveArtefact(window.get(), QStringLiteral("offscreen-library-narrow.png"));

    skin->state().show(modern::Section::nowPlaying);
    window->resize(1440, 900);
    skin->resize(1440, 900);
    settle();
    saveArtefact(window.get(), QStringLiteral("offscreen-1440.png"));
}

// However short the window, the card keeps the height it asks for and the lower row its least height:
// the page scrolls instead. Narrow, the queue and the details span the scrolling page.
TEST_F(ModernSkin, NothingIsSqueezedAndShortPagesScroll) {
    playing(12);
    const QSize sizes[] = {{1440, 900}, {1366, 768}, {1280, 800}, {1229, 691}, {1280, 720}, {1100, 800}, {960, 640}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        showAt(size.width(), size.height());
        modern::MainColumn* column = skin->mainColumn();
        modern::NowPlaying* card = column->nowPlaying();
        const int natural = card->hasHeightForWidth() ? card->heightForWidth(card->width()) : card->sizeHint().height();
        EXPECT_GE(card->height(), natural);
        QScrollArea* page = skin->wide() ? skin->widePage() : skin->narrowPage();
        ASSERT_TRUE(page->isVisible());
        const int needed = natural + 20 + column->lowerRow()->minimumHeight();
        EXPECT_EQ(page->verticalScrollBar()->maximum() > 0, needed > page->viewport()->height())
            << needed << " in " << page->viewport()->height();
        if (skin->wide()) {
            EXPECT_GE(column->lowerRow()->height(), modern::MainColumn::leastLowerHeight);
            // Room to spare goes to the lower row.
            EXPECT_EQ(column->height(), std::max(needed, page->viewport()->height()));
        } else {
            EXPECT_EQ(column->lowerRow()->height(), modern::MainColumn::narrowLowerHeight);
            const int across = page->viewport()->width();
            EXPECT_EQ(skin->aside()->width(), across);
            EXPECT_EQ(skin->aside()->queue()->width(), across);
            EXPECT_EQ(skin->aside()->details()->width(), across);
        }
    }
    // Wide again, the aside has its own width.
    showAt(1440, 900);
    EXPECT_EQ(skin->aside()->width(), modern::ModernSkin::asideWidth);
}

TEST_F(ModernSkin, InitialsNameTheFormat) {
    const std::pair<const char*, const char*> cases[] = {
        {"Amiga MOD", "AM"}, {"Sid", "SI"}, {"ProTracker", "PR"}, {"song.mod", "SM"}, {"intro", "IN"},
        {"!?.", ""},         {"", ""},      {"  x  ", "X"},       {"é-tude 2", "T2"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(modern::TrackHeading::initials(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
    }
    // The tile names the format when the details give one, else the file.
    playing(0);
    showAt(1440, 900);
    EXPECT_EQ(skin->mainColumn()->nowPlaying()->heading()->tile()->initials(), "PR");
    // A track that would not open has no details: its file names it.
    fake.setNumber("qz_engine_play", -1);
    fake.setError("formato sconosciuto");
    controller->playIndex(0);
    ASSERT_FALSE(controller->details().has_value());
    EXPECT_EQ(skin->mainColumn()->nowPlaying()->heading()->tile()->initials(), "AM");
    EXPECT_EQ(skin->mainColumn()->nowPlaying()->heading()->title(), "alpha.mod");
    EXPECT_EQ(skin->mainColumn()->nowPlaying()->heading()->subLine(), "");
    EXPECT_EQ(skin->mainColumn()->nowPlaying()->heading()->chipTexts(), QStringList{"48 kHz"});
}

// The details give a length with three decimals and the status gives it in full: the details panel
// and the seek bar show the same time for it.
TEST_F(ModernSkin, TheDetailsAndTheSeekBarShowOneLengthAlike) {
    const struct {
        double seconds;
        const char* shown;
    } cases[] = {{95.9996, "1:36"}, {95.99949, "1:35"}, {179.99987, "3:00"}, {61.25, "1:01"}};
    queueUp({"/music/chip/alpha.mod"}, 0);
    showAt(1440, 900);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        char info[256];
        std::snprintf(info, sizeof info,
                      R"({"file":"alpha.mod","packers":[],"backend":"openmpt","format":"ProTracker","player":"",)"
                      R"("title":"Alpha","author":"","subsongCount":1,"currentSubsong":0,"duration":%.3f,)"
                      R"("channels":[]})",
                      c.seconds);
        fake.setText("qz_engine_track_info", info);
        controller->playIndex(0);
        setStatus(PlaybackState::playing, 0, 1, 12.0, c.seconds);
        controller->refresh();
        settle();
        const QStringList values = skin->aside()->details()->values();
        ASSERT_FALSE(values.isEmpty());
        EXPECT_EQ(values.back(), c.shown);
        EXPECT_EQ(skin->mainColumn()->nowPlaying()->progress()->durationText(), c.shown);
    }
}

TEST_F(ModernSkin, TheSubsongNumberIsBoldWhereverTheLanguagePutsIt) {
    const TextStyle base = modern::sora(13, 400, modern::Palette::softText);
    const TextStyle bold = modern::sora(13, 600, modern::Palette::softText);
    const auto english = modern::subsongSpans(*catalogue("en"), 1, 1, base, bold);
    ASSERT_EQ(english.size(), 3U);
    EXPECT_EQ(english[0], (modern::TextSpan{"Subsong ", base}));
    EXPECT_EQ(english[1], (modern::TextSpan{"1", bold}));
    EXPECT_EQ(english[2], (modern::TextSpan{" of 1", base}));
    const auto japanese = modern::subsongSpans(*catalogue("ja"), 3, 12, base, bold);
    ASSERT_EQ(japanese.size(), 3U);
    EXPECT_EQ(japanese[0].text, QString::fromUtf8("サブソング"));
    EXPECT_EQ(japanese[1], (modern::TextSpan{"3", bold}));
    EXPECT_EQ(japanese[2].text, " / 12");

    // One subsong reads 1 of 1 in the transport, and its arrows select nothing.
    playing(0);
    showAt(1440, 900);
    auto* transport = skin->mainColumn()->nowPlaying()->transport();
    EXPECT_EQ(transport->subsong()->text(), "Subsong 1 of 1");
    fake.clearCalls();
    transport->previousSubsong()->press();
    transport->nextSubsong()->press();
    EXPECT_TRUE(fake.callsOf("qz_engine_select_subsong").empty());
}

TEST_F(ModernSkin, ThirtyChannelsScrollSidewaysBetweenTheHeadingAndTheResetButton) {
    playing(30);
    showAt(1440, 900);
    modern::ChannelStrip* strip = skin->mainColumn()->nowPlaying()->channels();
    ASSERT_EQ(strip->chips().size(), 30U);
    QScrollBar* bar = strip->scroller()->horizontalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    const QRect reset = strip->resetButton()->geometry();
    bar->setValue(bar->maximum());
    settle();
    EXPECT_EQ(strip->resetButton()->geometry(), reset);
    const QPoint last = strip->chips().back()->mapTo(strip, QPoint(0, 0));
    EXPECT_LT(last.x() + modern::ChannelChip::width, reset.left());
    EXPECT_GT(last.x(), 76);
    // The chips' colours run from orange to violet.
    EXPECT_EQ(strip->chips().front()->state().colour, modern::Palette::orange);
    EXPECT_EQ(strip->chips().back()->state().colour, modern::Palette::violet);
}

TEST_F(ModernSkin, ChipsAndButtonsReadTheirNames) {
    playing(4);
    showAt(1440, 900);
    auto* now = skin->mainColumn()->nowPlaying();
    modern::ChannelStrip* strip = now->channels();
    EXPECT_EQ(accessibleName(strip->chips()[1]), "Voice 2, on");
    EXPECT_EQ(accessibleName(strip->chips()[1]->muteArea()), QString::fromUtf8("Voice 2 · click to mute"));
    EXPECT_EQ(accessibleName(strip->chips()[1]->soloArea()), "Solo this channel (along with the other soloed ones)");

    // Muting channel 2 of 4 strikes it, greys it and enables the reset button; again undoes it.
    EXPECT_TRUE(strip->resetButton()->inert());
    strip->chips()[1]->muteArea()->press();
    EXPECT_EQ(accessibleName(strip->chips()[1]), "Voice 2, muted");
    EXPECT_TRUE(strip->chips()[1]->state().muted);
    EXPECT_FALSE(strip->resetButton()->inert());
    strip->chips()[1]->muteArea()->press();
    EXPECT_TRUE(strip->resetButton()->inert());

    // A solo: the others are silenced without reading as soloed.
    strip->chips()[0]->soloArea()->press();
    EXPECT_EQ(accessibleName(strip->chips()[0]), "Voice 1, soloed");
    EXPECT_EQ(accessibleName(strip->chips()[2]), "Voice 3, not soloed");
    QAccessibleInterface* solo = QAccessible::queryAccessibleInterface(strip->chips()[0]->soloArea());
    EXPECT_TRUE(solo->state().selected);
    EXPECT_EQ(solo->role(), QAccessible::Button);
    // Each change sent only the voices whose state changed: mute, unmute, then three silenced by the solo.
    EXPECT_EQ(json(fake.callsOf("qz_engine_set_channel_muted")).size(), 5U);

    auto* transport = now->transport();
    EXPECT_EQ(accessibleName(transport->play()), "Pause");
    EXPECT_EQ(accessibleName(transport->previous()), "Previous track");
    EXPECT_EQ(accessibleName(transport->back()), "Back 10 seconds");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(transport->volume())->text(QAccessible::Value), "Volume 80%");
    auto* header = skin->header();
    QAccessibleInterface* modernSegment = QAccessible::queryAccessibleInterface(header->skinSwitch()->modernSegment());
    EXPECT_EQ(modernSegment->role(), QAccessible::Button);
    EXPECT_TRUE(modernSegment->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(header->skinSwitch()->retroSegment())->state().selected);
}

} // namespace
