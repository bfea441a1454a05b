#include "support/LogicalGrab.h"
#include "support/QtApp.h"

#include "skins/retro/Menu.h"
#include "skins/retro/Notices.h"
#include "skins/retro/Palette.h"
#include "skins/retro/Scrollbar.h"
#include "skins/retro/TextButton.h"
#include "skins/retro/Theme.h"
#include "skins/retro/TitleBar.h"

#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace retro;
using qz::test::logicalGrab;

TEST(RetroLook, MenuEntryColoursByState) {
    struct Case {
        MenuStates states;
        bool highlighted;
        QRgb foreground;
    };
    const Case cases[] = {
        {{false, false, false}, false, palette::ink},
        {{false, true, false}, true, palette::paper},
        {{false, false, true}, true, palette::paper},
        {{true, false, false}, false, palette::grey},
        // Disabled wins over the pointer and the focus.
        {{true, true, true}, false, palette::grey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.states.disabled << c.states.hovered << c.states.focused);
        EXPECT_EQ(menuHighlighted(c.states), c.highlighted);
        EXPECT_EQ(menuForeground(c.states), c.foreground);
    }
}

TEST(RetroLook, CheckItemsKeepTheirMenuOpenOnlyWhenAsked) {
    for (bool keepOpen : {true, false}) {
        SCOPED_TRACE(keepOpen);
        QWidget owner;
        owner.resize(300, 200);
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
        Menu menu(&owner);
        int runs = 0;
        QAction* entry = checkItem(
            menu, true, "Chip & Tracker", [&] { ++runs; }, "12", keepOpen);
        checkItem(menu, false, "Other", [] {});
        menu.popup(owner.mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(qz::test::processUntil([&] { return menu.isVisible(); }));
        EXPECT_EQ(entry->text(), "Chip && Tracker\t12");
        const QPoint at = menu.actionGeometry(entry).center();
        QTest::mouseMove(&menu, at);
        QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(menu.isVisible(), keepOpen);
        if (keepOpen) {
            // The keyboard chooses the same way.
            menu.setActiveAction(entry);
            QTest::keyClick(&menu, Qt::Key_Return);
            EXPECT_EQ(runs, 2);
            EXPECT_TRUE(menu.isVisible());
        }
        menu.close();
    }
}

TEST(RetroLook, ATextButtonIsGreyWithoutAnActionAndInvertsWhilePressed) {
    TextButton button;
    button.setLabel("ALL");
    button.resize(button.sizeHint());
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
    QImage image = logicalGrab(button);
    EXPECT_EQ(image.pixel(0, 0), palette::grey);
    EXPECT_EQ(image.pixel(4, 4), palette::paper);
    // Some of the label is grey, none of it ink.
    bool grey = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 2; x < image.width() - 2; ++x) {
            EXPECT_NE(image.pixel(x, y), palette::ink);
            grey = grey || (y > 2 && y < image.height() - 2 && image.pixel(x, y) == palette::grey);
        }
    }
    EXPECT_TRUE(grey);

    int clicks = 0;
    button.setAction([&] { ++clicks; });
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    image = logicalGrab(button);
    EXPECT_EQ(image.pixel(0, 0), palette::ink);
    EXPECT_EQ(image.pixel(4, 4), palette::paper);
    button.setDown(true);
    image = logicalGrab(button);
    EXPECT_EQ(image.pixel(4, 4), palette::ink);
    button.setDown(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

// The ink run of the thumb along the bar's middle line, inside the border: [first, last + 1).
std::pair<int, int> thumbRun(const QImage& bar, Qt::Orientation orientation) {
    const bool vertical = orientation == Qt::Vertical;
    const int length = vertical ? bar.height() : bar.width();
    const int middle = Scrollbar::thickness / 2;
    std::pair<int, int> run{-1, -1};
    for (int i = Scrollbar::border; i < length - Scrollbar::border; ++i) {
        const QRgb colour = vertical ? bar.pixel(middle, i) : bar.pixel(i, middle);
        if (colour == palette::ink) {
            run.first = run.first < 0 ? i : run.first;
            run.second = i + 1;
        } else {
            EXPECT_EQ(colour, palette::lightGrey) << "at " << i;
        }
    }
    return run;
}

TEST(RetroLook, TheScrollbarDrawsItsThumbInAGreyTrackInAnInkBorder) {
    constexpr int length = 200;
    constexpr int track = length - 2 * Scrollbar::border;
    struct Case {
        const char* name;
        Qt::Orientation orientation;
        int maximum;
        int pageStep;
        int value;
        // Along the track, from its start.
        int thumbStart;
        int thumbLength;
    };
    const Case cases[] = {
        {"nothing to scroll", Qt::Vertical, 0, 100, 0, -1 - Scrollbar::border, 0},
        {"at the top", Qt::Vertical, 300, 100, 0, 0, track * 100 / 400},
        {"at the end", Qt::Vertical, 300, 100, 300, track - track * 100 / 400, track * 100 / 400},
        {"long list", Qt::Vertical, 100000, 100, 0, 0, Scrollbar::minimumThumb},
        {"long list at the end", Qt::Vertical, 100000, 100, 100000, track - Scrollbar::minimumThumb,
         Scrollbar::minimumThumb},
        {"across", Qt::Horizontal, 100, 100, 100, track / 2, track / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scrollbar bar(c.orientation);
        bar.setRange(0, c.maximum);
        bar.setPageStep(c.pageStep);
        bar.setValue(c.value);
        const bool vertical = c.orientation == Qt::Vertical;
        EXPECT_EQ(vertical ? bar.sizeHint().width() : bar.sizeHint().height(), Scrollbar::thickness);
        bar.resize(vertical ? QSize(Scrollbar::thickness, length) : QSize(length, Scrollbar::thickness));
        const QImage image = logicalGrab(bar);
        // The border: two pixels of ink on every side.
        for (int i = 0; i < Scrollbar::border; ++i) {
            EXPECT_EQ(image.pixel(i, image.height() / 2), palette::ink);
            EXPECT_EQ(image.pixel(image.width() - 1 - i, image.height() / 2), palette::ink);
            EXPECT_EQ(image.pixel(image.width() / 2, i), palette::ink);
            EXPECT_EQ(image.pixel(image.width() / 2, image.height() - 1 - i), palette::ink);
        }
        const auto [first, end] = thumbRun(image, c.orientation);
        EXPECT_EQ(first - Scrollbar::border, c.thumbStart);
        EXPECT_EQ(end - first, c.thumbLength);
        if (c.thumbLength == 0) {
            continue;
        }
        // The thumb is square and fills the track's width.
        const QRgb beside = vertical ? image.pixel(Scrollbar::border, first) : image.pixel(first, Scrollbar::border);
        EXPECT_EQ(beside, palette::ink);
    }
}

TEST(RetroLook, TheScrollbarOfAListIsAlwaysShownAndPagesAndDrags) {
    QScrollArea area;
    scrollbar(area);
    auto* content = new QWidget;
    content->setFixedSize(100, 400);
    area.setWidget(content);
    area.resize(120, 200);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    auto* bar = dynamic_cast<Scrollbar*>(area.verticalScrollBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->width(), Scrollbar::thickness);
    ASSERT_GT(bar->maximum(), 0);

    // A tap on the track below the thumb pages down; dragging the thumb to the end reaches it.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 4));
    EXPECT_EQ(bar->value(), std::min(bar->pageStep(), bar->maximum()));
    bar->setValue(0);
    const auto [first, end] = thumbRun(logicalGrab(*bar), Qt::Vertical);
    const QPoint grip(bar->width() / 2, (first + end) / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    QMouseEvent move(QEvent::MouseMove, QPointF(grip.x(), bar->height() + 50),
                     bar->mapToGlobal(QPointF(grip.x(), bar->height() + 50)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(grip.x(), bar->height() - 1));
    EXPECT_EQ(bar->value(), bar->maximum());

    // With nothing left to scroll the bar stays, an empty track.
    content->setFixedSize(100, 100);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), Scrollbar::thickness);
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(thumbRun(logicalGrab(*bar), Qt::Vertical).first, -1);
}

TEST(RetroLook, TheTitleBarIsStripedWithACloseBoxAndATitlePlate) {
    TitleBar bar;
    bar.resize(300, TitleBar::barHeight);
    bar.setTitle("Info");
    const QImage image = logicalGrab(bar);
    // Stripes every 4 pixels at the far right, the ink line at the bottom.
    for (int y = 0; y < 30; ++y) {
        EXPECT_EQ(image.pixel(295, y) == palette::ink, y % 4 < 2) << y;
    }
    EXPECT_EQ(image.pixel(150, 30), palette::ink);
    EXPECT_EQ(image.pixel(150, 31), palette::ink);
    // The close box: paper, then an ink frame 3 pixels in.
    EXPECT_EQ(image.pixel(10, 6), palette::paper);
    EXPECT_EQ(image.pixel(13, 9), palette::ink);
    EXPECT_EQ(image.pixel(16, 12), palette::paper);
    // The plate behind the title is paper over the stripes.
    EXPECT_EQ(image.pixel(150 - 20, 5), palette::paper);
}

TEST(RetroLook, NoticesReachTheNearestCarrierAbove) {
    QWidget root;
    QWidget middle(&root);
    QWidget leaf(&middle);
    QStringList heard;
    new Notices(&root, [&](const QString& text) { heard << "root:" + text; });
    say(&leaf, "one");
    new Notices(&middle, [&](const QString& text) { heard << "middle:" + text; });
    say(&leaf, "two");
    say(&root, "three");
    EXPECT_EQ(heard, (QStringList{"root:one", "middle:two", "root:three"}));
}

} // namespace
