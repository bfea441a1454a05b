#include "support/QtApp.h"

#include "skins/modern/MenuIconButton.h"
#include "skins/modern/Palette.h"
#include "skins/modern/SmallButton.h"
#include "skins/modern/SmallIconButton.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using modern::Palette;

namespace {

QImage paint(QWidget& widget) {
    // At the screen's ratio: text drawn into a 1x image on a 2x screen is smoothed differently.
    const qreal ratio = widget.devicePixelRatioF();
    QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Palette::panel);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(ModernControls, AccentRampAndPlatformColours) {
    EXPECT_EQ(modern::accentRamp(0.0), Palette::orange);
    EXPECT_EQ(modern::accentRamp(0.5), Palette::pink);
    EXPECT_EQ(modern::accentRamp(1.0), Palette::violet);
    EXPECT_EQ(modern::accentRamp(0.25), modern::blend(Palette::orange, Palette::pink, 0.5));
    const std::pair<const char*, QRgb> platforms[] = {
        {"amiga", 0xFFFF8A3D},  {"atari8", 0xFFFFB27A}, {"n64", 0xFFB58CFF},
        {"cpc", 0xFFC9A6FF},    {"pc98", 0xFFFFC2A8},   {"ps2", 0xFF8FB8FF},
        {"arcade", 0xFFFF9FB8}, {"audio", 0xFFD9C2FF},  {"vectrex", 0xFFD9C2FF},
    };
    for (const auto& [id, colour] : platforms) {
        EXPECT_EQ(modern::platformColor(QString::fromLatin1(id)).rgba(), colour) << id;
    }
}

TEST(ModernControls, AnInertSmallButtonLooksTheSameAndIgnoresTaps) {
    for (bool primary : {false, true}) {
        modern::SmallButton inert(Icon::reset, primary, {});
        inert.setLabel(QStringLiteral("All"));
        inert.resize(inert.sizeHint());
        inert.show();
        const QImage before = paint(inert);
        QTest::mousePress(&inert, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_EQ(paint(inert), before) << "no press reaction";
        QTest::mouseRelease(&inert, Qt::LeftButton, {}, QPoint(10, 10));

        int taps = 0;
        modern::SmallButton live(Icon::reset, primary, [&] { ++taps; });
        live.setLabel(QStringLiteral("All"));
        live.resize(inert.size());
        live.show();
        // The same colours as the inert one.
        EXPECT_EQ(paint(live), before);
        QTest::mouseClick(&live, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_EQ(taps, 1);
    }
}

TEST(ModernControls, AnInertSmallIconButtonDrawsItsIconInTheTrackColour) {
    ASSERT_TRUE(iconFontAvailable()) << "the icon font (fonts-material-design-icons-iconfont) is missing";
    const auto inks = [](QWidget& widget) {
        std::map<QRgb, int> counts;
        const QImage image = paint(widget);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                ++counts[image.pixel(x, y)];
            }
        }
        return counts;
    };
    modern::SmallIconButton inert(Icon::add, 36, {});
    modern::SmallIconButton live(Icon::add, 36, [] {});
    EXPECT_TRUE(inks(inert).contains(Palette::track.rgba()));
    EXPECT_FALSE(inks(inert).contains(Palette::mutedText.rgba()));
    EXPECT_TRUE(inks(live).contains(Palette::mutedText.rgba()));
}

TEST(ModernControls, MenuTextsKeepTheirAmpersands) {
    int chosen = 0;
    QWidget parent;
    QMenu* menu = modern::makeMenu({{Icon::playlist, QStringLiteral("Tom & Jerry"), [&] { ++chosen; }},
                                    {Icon::add, QStringLiteral("<b>New</b>"), {}}},
                                   &parent);
    ASSERT_EQ(menu->actions().size(), 2);
    // Qt shows "&&" as one literal "&" and takes no shortcut letter from it.
    EXPECT_EQ(menu->actions()[0]->text(), "Tom && Jerry");
    EXPECT_EQ(menu->actions()[1]->text(), "<b>New</b>");
    menu->actions()[0]->trigger();
    EXPECT_EQ(chosen, 1);
}

} // namespace
