#include "support/QtApp.h"

#include "skins/retro/Menu.h"
#include "skins/retro/Notices.h"
#include "skins/retro/Palette.h"
#include "skins/retro/TextButton.h"
#include "skins/retro/Theme.h"
#include "skins/retro/TitleBar.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace retro;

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
    QImage image = button.grab().toImage();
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
    image = button.grab().toImage();
    EXPECT_EQ(image.pixel(0, 0), palette::ink);
    EXPECT_EQ(image.pixel(4, 4), palette::paper);
    button.setDown(true);
    image = button.grab().toImage();
    EXPECT_EQ(image.pixel(4, 4), palette::ink);
    button.setDown(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST(RetroLook, TheTitleBarIsStripedWithACloseBoxAndATitlePlate) {
    TitleBar bar;
    bar.resize(300, TitleBar::barHeight);
    bar.setTitle("Info");
    const QImage image = bar.grab().toImage();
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
