#include "support/QtApp.h"

#include "SkinIcon.h"

#include <QIcon>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

const std::filesystem::path artefacts = std::filesystem::path(QZ_TEST_BINARY_DIR) / "artefacts";

// Every size side by side on a mid grey, so that the transparent parts show, kept to be looked at.
void saveSheet(QImage (*draw)(int), const char* name) {
    QImage sheet(16 + 8 * 16 + 16 + 20 + 24 + 32 + 40 + 48 + 64 + 256, 256 + 16, QImage::Format_RGB32);
    sheet.fill(QColor(0x8C, 0x99, 0xAA));
    QPainter painter(&sheet);
    int x = 8;
    for (int size : skinIconSizes) {
        painter.drawImage(x, 8, draw(size));
        x += size + 16;
    }
    painter.end();
    std::filesystem::create_directories(artefacts);
    sheet.save(QString::fromStdString((artefacts / (std::string(name) + ".png")).string()));
}

TEST(SkinIcon, RetroIconIsAliasedPixelArtInTheRetroPalette) {
    saveSheet(retroIconImage, "icon-retro");
    const std::set<QRgb> palette = {0xFF111111, 0xFFFFFFFF, 0xFF9AA3AF, 0xFFC7CCD3,
                                    0xFF7FD1C1, 0xFFB8A9E8, 0xFFF3A6C8, 0xFF8C99AA};
    for (int size : skinIconSizes) {
        SCOPED_TRACE(size);
        const QImage image = retroIconImage(size).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(size, size));
        int opaque = 0;
        int outside = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (qAlpha(pixel) == 0) {
                    continue;
                }
                ++opaque;
                outside += palette.count(pixel) == 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(outside, 0) << "blended or foreign colours";
        // A frame with a hard shadow: nearly the whole square is drawn.
        EXPECT_GT(opaque, size * size * 9 / 10);
        EXPECT_EQ(qAlpha(image.pixel(size - 1, 0)), 0) << "the shadow's corner stays open";
    }
}

TEST(SkinIcon, ModernIconIsTheAccentNoteOnARoundedWindowColouredTile) {
    saveSheet(modernIconImage, "icon-modern");
    for (int size : skinIconSizes) {
        SCOPED_TRACE(size);
        const QImage image = modernIconImage(size).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "rounded corners";
        EXPECT_EQ(qAlpha(image.pixel(size - 1, size - 1)), 0);
        EXPECT_EQ(image.pixel(size / 5, size / 2), 0xFF0C0B10);
        // The note in the accent colours, large enough to read at every size.
        int accent = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QColor colour(image.pixel(x, y));
                accent += colour.red() > 0xC0 && colour.green() < 0x90 ? 1 : 0;
            }
        }
        EXPECT_GT(accent, size * size / 20);
    }
}

TEST(SkinIcon, EachSkinsIconHoldsEverySize) {
    for (bool retro : {false, true}) {
        const QList<QSize> sizes = skinIcon(retro).availableSizes();
        EXPECT_EQ(sizes.size(), static_cast<qsizetype>(skinIconSizes.size()));
        for (int size : skinIconSizes) {
            EXPECT_TRUE(sizes.contains(QSize(size, size))) << size << (retro ? " retro" : " modern");
        }
    }
}

// The icons draw each size when asked, and answer as an icon that holds the drawn sizes does: the
// same pixels for every size asked, listed or not, square or not, in every mode.
TEST(SkinIcon, EachSkinsIconAnswersLikeTheDrawnSizesHeldInAnIcon) {
    for (bool retro : {false, true}) {
        QIcon held;
        for (int size : skinIconSizes) {
            held.addPixmap(QPixmap::fromImage(retro ? retroIconImage(size) : modernIconImage(size)));
        }
        const QIcon& drawn = skinIcon(retro);
        const QSize asked[] = {{16, 16}, {22, 22}, {32, 32}, {48, 48}, {100, 100}, {256, 256}, {300, 300}, {24, 16}};
        for (const QSize& size : asked) {
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
                SCOPED_TRACE(testing::Message() << (retro ? "retro " : "modern ") << size.width() << "x"
                                                << size.height() << " mode " << mode);
                EXPECT_EQ(drawn.actualSize(size, mode), held.actualSize(size, mode));
                const QImage expected = held.pixmap(size, 1.0, mode).toImage();
                const QImage actual = drawn.pixmap(size, 1.0, mode).toImage();
                ASSERT_EQ(actual.size(), expected.size());
                EXPECT_TRUE(actual.convertToFormat(expected.format()) == expected);
            }
        }
    }
}

} // namespace
