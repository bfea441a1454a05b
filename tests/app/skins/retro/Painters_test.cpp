#include "PixelCanvas.h"

#include "support/QtApp.h"

#include "skins/retro/CrossPainter.h"
#include "skins/retro/DitherPainter.h"
#include "skins/retro/DotsPainter.h"
#include "skins/retro/Icons.h"
#include "skins/retro/MascotPainter.h"
#include "skins/retro/Palette.h"
#include "skins/retro/PixelIconPainter.h"
#include "skins/retro/PixelKnobPainter.h"
#include "skins/retro/ProgressStripPainter.h"
#include "skins/retro/ShadePainter.h"
#include "skins/retro/SteppedScopePainter.h"
#include "skins/retro/StripesPainter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using qz::test::paintedBy;
using qz::test::PixelCanvas;
using qz::test::samePixels;
using namespace retro;

constexpr std::array ratios{1, 2};
constexpr QRgb none = 0;

// The patterns that depend on the size alone, at odd sizes so that the ends of every loop show.
TEST(RetroPainters, PatternsMatchTheirRules) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Painter>()> make;
        std::function<void(PixelCanvas&, int w, int h)> expect;
    };
    const Case cases[] = {
        {"shade", [] { return std::make_unique<ShadePainter>(); },
         [](PixelCanvas& c, int w, int h) {
             for (int y = 0; y < h; y += 2) {
                 for (int x = y % 4 == 0 ? 0 : 2; x < w; x += 4) {
                     c.fill(x, y, x + 1, y + 1, palette::ink);
                 }
             }
         }},
        {"stripes", [] { return std::make_unique<StripesPainter>(); },
         [](PixelCanvas& c, int w, int h) {
             for (int y = 0; y < h; y += 4) {
                 c.fill(0, y, w, y + 2, palette::ink);
             }
         }},
        {"dots", [] { return std::make_unique<DotsPainter>(); },
         [](PixelCanvas& c, int w, int) {
             for (int x = 0; x + 2 <= w; x += 4) {
                 c.fill(x, 0, x + 2, 2, palette::ink);
             }
         }},
        {"dither", [] { return std::make_unique<DitherPainter>(); },
         [](PixelCanvas& c, int w, int h) {
             c.fill(0, 0, w, h, palette::paper);
             for (int y = 0; y < h; y += 2) {
                 for (int x = y % 4 == 0 ? 0 : 2; x < w; x += 4) {
                     c.fill(x, y, x + 2, y + 2, palette::lightGrey);
                 }
             }
         }},
    };
    for (const Case& c : cases) {
        for (int ratio : ratios) {
            for (auto [w, h] : {std::pair{13, 9}, std::pair{32, 2}, std::pair{7, 15}}) {
                SCOPED_TRACE(std::string(c.name) + " " + std::to_string(w) + "x" + std::to_string(h) + " at " +
                             std::to_string(ratio));
                PixelCanvas expected(w, h, ratio);
                c.expect(expected, w, h);
                EXPECT_TRUE(samePixels(expected.image(), paintedBy(*c.make(), w, h, ratio)));
            }
        }
    }
}

// A run two pixels wide in every row on each diagonal, the two mirrored, meeting in the middle and
// staying inside the box.
TEST(RetroPainters, CrossIsTwoDiagonals) {
    for (int ratio : ratios) {
        SCOPED_TRACE(ratio);
        PixelCanvas expected(12, 12, ratio);
        for (int row = 0; row < 12; ++row) {
            const int start = std::min(row, 10);
            expected.fill(start, row, start + 2, row + 1, palette::ink);
            expected.fill(10 - start, row, 12 - start, row + 1, palette::ink);
        }
        EXPECT_TRUE(samePixels(expected.image(), paintedBy(CrossPainter(), 12, 12, ratio)));
        // A wide box: the runs follow the slope.
        PixelCanvas wide(16, 8, ratio);
        for (int row = 0; row < 8; ++row) {
            const int start = 2 * row;
            wide.fill(start, row, start + 2, row + 1, palette::ink);
            wide.fill(14 - start, row, 16 - start, row + 1, palette::ink);
        }
        EXPECT_TRUE(samePixels(wide.image(), paintedBy(CrossPainter(), 16, 8, ratio)));
    }
}

struct IconCase {
    const char* name;
    const PixelIconShape& shape;
    int grid;
    std::vector<PixelCell> cells;
};

const IconCase iconCases[] = {
    {"previous track",
     icons::previousTrack,
     16,
     {{3, 3, 2, 10}, {12, 3, 2, 10}, {10, 4, 2, 8}, {8, 5, 2, 6}, {6, 6, 2, 4}}},
    {"next track", icons::nextTrack, 16, {{11, 3, 2, 10}, {2, 3, 2, 10}, {4, 4, 2, 8}, {6, 5, 2, 6}, {8, 6, 2, 4}}},
    {"play", icons::play, 16, {{4, 2, 2, 12}, {6, 3, 2, 10}, {8, 4, 2, 8}, {10, 5, 2, 6}, {12, 6, 2, 4}}},
    {"pause", icons::pause, 16, {{4, 3, 3, 10}, {9, 3, 3, 10}}},
    {"up", icons::nextSubsong, 8, {{3, 1, 2, 1}, {2, 2, 4, 1}, {1, 3, 6, 1}, {3, 4, 2, 3}}},
    {"down", icons::previousSubsong, 8, {{3, 1, 2, 3}, {1, 4, 6, 1}, {2, 5, 4, 1}, {3, 6, 2, 1}}},
    {"add to playlist",
     icons::addToPlaylist,
     16,
     {{1, 3, 9, 2}, {1, 7, 9, 2}, {1, 11, 5, 2}, {11, 8, 2, 7}, {8, 10, 8, 2}}},
    {"bubble tail", icons::bubbleTail, 8, {{1, 0, 1, 1}, {6, 0, 1, 1}, {2, 1, 1, 1}, {5, 1, 1, 1}, {3, 2, 2, 1}}},
    {"note", icons::note, 16, {{9, 2, 2, 9}, {11, 2, 3, 2}, {13, 4, 1, 2}, {6, 10, 4, 4}, {5, 11, 1, 2}}},
    {"folder", icons::folder, 16, {{1, 3, 6, 2}, {1, 5, 14, 9}}},
    {"check",
     icons::check,
     8,
     {{6, 1, 1, 1}, {5, 2, 1, 1}, {4, 3, 1, 1}, {1, 3, 1, 1}, {2, 4, 1, 1}, {3, 5, 1, 1}, {3, 4, 1, 1}}},
    {"menu down", icons::menuDown, 8, {{1, 2, 6, 1}, {2, 3, 4, 1}, {3, 4, 2, 1}}},
};

// Every icon table at the sizes the skin draws it, fractional cells included (a 16-cell icon at 24 and
// 20 pixels, an 8-cell one at 16).
TEST(RetroPainters, IconsMatchTheirTables) {
    for (const IconCase& icon : iconCases) {
        ASSERT_EQ(icon.shape.grid, icon.grid) << icon.name;
        for (int size : {16, 20, 24, 48}) {
            for (int ratio : ratios) {
                SCOPED_TRACE(std::string(icon.name) + " at " + std::to_string(size) + "/" + std::to_string(ratio));
                const double c = static_cast<double>(size) / icon.grid;
                PixelCanvas expected(size, size, ratio);
                for (const PixelCell& cell : icon.cells) {
                    expected.fill(cell.x * c, cell.y * c, (cell.x + cell.w) * c, (cell.y + cell.h) * c,
                                  palette::lavender);
                }
                const PixelIconPainter painter(icon.shape.cells, palette::lavender, icon.shape.grid);
                EXPECT_TRUE(samePixels(expected.image(), paintedBy(painter, size, size, ratio)));
            }
        }
    }
}

// The frame and bars of the seek strip, from the Part's formulas for the bars' span.
void expectStrip(PixelCanvas& c, int w, int h, double start, double end, bool playhead) {
    c.fill(0, 0, w, h, palette::ink);
    c.fill(2, 2, w - 2, h - 2, palette::paper);
    for (double x = std::round(start); x < end; x += 3) {
        c.fill(x, 6, x + 2, h - 6, palette::ink);
    }
    if (playhead) {
        const double p = std::round(end);
        c.fill(p - 1, 0, p + 2, h, palette::pink);
    }
}

TEST(RetroPainters, SeekStripAtFractionsAndSlidingPositions) {
    constexpr int w = 205;
    constexpr int h = 36;
    constexpr double inner = w - 4;
    struct Case {
        const char* name;
        std::optional<double> fraction;
        double position;
        double start, end;
    };
    const Case cases[] = {
        {"fraction 0", 0.0, 0.0, 2, 2},
        {"fraction 1", 1.0, 0.0, 2, w - 2},
        {"fraction 0.37", 0.37, 11.0, 2, 0.37 * inner + 2},
        // d = -0.2: both ends at the left edge.
        {"sliding at 0 s", std::nullopt, 0.0, 2, 2},
        // d = 0: the first fifth.
        {"sliding at 1.6 s", std::nullopt, 1.6, 2, 0.2 * inner + 2},
        // d = 0.4: the middle fifth.
        {"sliding at 4.8 s", std::nullopt, 4.8, 0.4 * inner + 2, 0.6 * inner + 2},
        // One turn of 9.6 s later, the same place.
        {"sliding at 14.4 s", std::nullopt, 14.4, 0.4 * inner + 2, 0.6 * inner + 2},
    };
    for (const Case& c : cases) {
        for (int ratio : ratios) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(ratio));
            PixelCanvas expected(w, h, ratio);
            expectStrip(expected, w, h, c.start, c.end, c.fraction.has_value());
            EXPECT_TRUE(
                samePixels(expected.image(), paintedBy(ProgressStripPainter(c.fraction, c.position), w, h, ratio)));
        }
    }

    // The Part's own words for the two ends.
    const QImage empty = paintedBy(ProgressStripPainter(0.0, 0.0), w, h, 1);
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(empty.pixel(x, 0), x >= 1 && x < 4 ? palette::pink : palette::ink) << x;
    }
    EXPECT_EQ(empty.pixel(10, h / 2), palette::paper);
    const QImage full = paintedBy(ProgressStripPainter(1.0, 0.0), w, h, 1);
    EXPECT_EQ(full.pixel(w - 8, h / 2), palette::ink) << "bars reach the right end";
    EXPECT_EQ(full.pixel(w - 2, 0), palette::pink);
    EXPECT_EQ(full.pixel(w - 4, 0), palette::ink);
}

// The trace as the union of its 2-pixel segments: each 4-pixel step holds its left sample.
void expectTrace(PixelCanvas& c, int w, const std::function<double(double)>& y) {
    for (int x = 4; x <= w; x += 4) {
        const double left = y(x - 4);
        const double right = y(x);
        c.fill(x - 5, left - 1, x + 1, left + 1, palette::paper);
        c.fill(x - 1, std::min(left, right) - 1, x + 1, std::max(left, right) + 1, palette::paper);
    }
}

TEST(RetroPainters, SteppedScopeHoldsEachStep) {
    constexpr int w = 42;
    constexpr int h = 50;
    // A full-scale square wave of 8 frames on the left, a ramp on the right.
    auto square = std::make_shared<std::vector<float>>();
    for (int i = 0; i < 8; ++i) {
        square->push_back(i % 2 == 0 ? 1.0F : -1.0F);
        square->push_back(-0.5F + i * 0.125F);
    }
    for (int channel : {0, 1}) {
        for (int ratio : ratios) {
            SCOPED_TRACE(std::to_string(channel) + " at " + std::to_string(ratio));
            PixelCanvas expected(w, h, ratio);
            expectTrace(expected, w, [&](double x) {
                const auto i = static_cast<std::size_t>(std::round(x / w * 7));
                const double v = (*square)[2 * i + channel];
                return std::round((25 - v * 19) / 2) * 2;
            });
            EXPECT_TRUE(samePixels(expected.image(), paintedBy(SteppedScopePainter(square, channel), w, h, ratio)));
        }
    }
    // Full scale reaches 6 pixels from either edge.
    const QImage image = paintedBy(SteppedScopePainter(square, 0), w, h, 1);
    EXPECT_EQ(image.pixel(1, 6), palette::paper);
    EXPECT_EQ(image.pixel(1, 4), none);
    EXPECT_EQ(image.pixel(6, h - 6), palette::paper);
}

TEST(RetroPainters, SteppedScopeWithoutTwoFramesIsFlat) {
    for (const auto& samples : {std::vector<float>{}, std::vector<float>{0.9F, -0.9F}, std::vector<float>{0.9F}}) {
        for (int ratio : ratios) {
            PixelCanvas expected(30, 20, ratio);
            expectTrace(expected, 30, [](double) { return 10.0; });
            EXPECT_TRUE(samePixels(
                expected.image(),
                paintedBy(SteppedScopePainter(std::make_shared<std::vector<float>>(samples), 0), 30, 20, ratio)));
        }
    }
}

// A decoder that hands out NaN or infinity must not throw the trace off the screen: such a sample
// draws as silence.
TEST(RetroPainters, SteppedScopeDrawsNonFiniteSamplesAsSilence) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto broken = std::make_shared<std::vector<float>>(std::vector<float>{nan, inf, -inf, nan, nan, nan});
    auto silent = std::make_shared<std::vector<float>>(6, 0.0F);
    for (int channel : {0, 1}) {
        EXPECT_TRUE(samePixels(paintedBy(SteppedScopePainter(silent, channel), 40, 30, 1),
                               paintedBy(SteppedScopePainter(broken, channel), 40, 30, 1)));
    }
    // A zero-width area draws nothing and divides by nothing.
    QImage narrow(1, 30, QImage::Format_ARGB32);
    narrow.fill(0);
    QPainter painter(&narrow);
    SteppedScopePainter(broken, 0).paint(painter, QSizeF(0, 30));
    painter.end();
    EXPECT_EQ(narrow.pixel(0, 15), none);
}

// The knob from the Part's five steps, computed here on the 25-cell raster.
PixelCanvas expectedKnob(int size, int ratio, double amount, bool comparing, bool focused) {
    PixelCanvas canvas(size, size, ratio);
    const double c = size / 25.0;
    const auto cell = [&](int col, int row, QRgb colour) {
        canvas.fill(col * c, row * c, (col + 1) * c, (row + 1) * c, colour);
    };
    const double pi = std::numbers::pi;
    for (int i = 0; i <= 10; ++i) {
        const double theta = i / 10.0 * 1.5 * pi + 0.75 * pi;
        const int col = std::clamp(static_cast<int>(std::round(std::cos(theta) * 11 + 11.5)), 0, 23);
        const int row = std::clamp(static_cast<int>(std::round(std::sin(theta) * 11 + 11.5)), 0, 23);
        QRgb lamp = palette::paper;
        if (!comparing && amount > 0 && i / 10.0 <= amount + 1e-6) {
            lamp = i <= 5 ? palette::teal : i <= 8 ? palette::lavender : palette::pink;
        }
        canvas.fill(col * c, row * c, (col + 2) * c, (row + 2) * c, palette::ink);
        canvas.fill((col + 0.5) * c, (row + 0.5) * c, (col + 1.5) * c, (row + 1.5) * c, lamp);
    }
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 25; ++col) {
            if (std::hypot(col + 0.5 - 13.5, row + 0.5 - 13.5) <= 7.7) {
                cell(col, row, palette::ink);
            }
        }
    }
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 25; ++col) {
            const double d = std::hypot(col + 0.5 - 12.5, row + 0.5 - 12.5);
            if (d <= 6.6) {
                cell(col, row, palette::paper);
            } else if (d <= 7.7) {
                cell(col, row, palette::ink);
            }
        }
    }
    const QRgb pointer = comparing ? palette::grey : palette::ink;
    for (auto [col, row] : {std::pair{11, 11}, std::pair{12, 11}, std::pair{11, 12}, std::pair{12, 12}}) {
        cell(col, row, pointer);
    }
    const double phi = amount * 1.5 * pi + 0.75 * pi;
    for (double d = 0; d <= 5.6; d += 0.25) {
        cell(static_cast<int>(std::floor(std::cos(phi) * d + 12.5)),
             static_cast<int>(std::floor(std::sin(phi) * d + 12.5)), pointer);
    }
    if (focused) {
        for (int k = 0; k <= 24; k += 2) {
            cell(k, 0, palette::ink);
            cell(k, 24, palette::ink);
            cell(0, k, palette::ink);
            cell(24, k, palette::ink);
        }
    }
    return canvas;
}

TEST(RetroPainters, KnobAtTwoAmountsAndWhileComparing) {
    struct Case {
        double amount;
        bool comparing, focused;
    };
    for (const Case& k : {Case{0.95, false, false}, Case{0.1, false, true}, Case{0.95, true, false},
                          Case{0.0, false, false}, Case{1.0, false, true}}) {
        for (int size : {100, 90}) {
            for (int ratio : ratios) {
                SCOPED_TRACE(std::to_string(k.amount) + (k.comparing ? " comparing" : "") + " " + std::to_string(size) +
                             "/" + std::to_string(ratio));
                EXPECT_TRUE(
                    samePixels(expectedKnob(size, ratio, k.amount, k.comparing, k.focused).image(),
                               paintedBy(PixelKnobPainter(k.amount, k.comparing, k.focused), size, size, ratio)));
            }
        }
    }

    // The Part's own words, at the middle of each lamp on a 100-pixel knob (4-pixel cells).
    const auto lamps = [](const QImage& image) {
        std::vector<QRgb> colours;
        for (int i = 0; i <= 10; ++i) {
            const double theta = i / 10.0 * 1.5 * std::numbers::pi + 0.75 * std::numbers::pi;
            const int col = std::clamp(static_cast<int>(std::round(std::cos(theta) * 11 + 11.5)), 0, 23);
            const int row = std::clamp(static_cast<int>(std::round(std::sin(theta) * 11 + 11.5)), 0, 23);
            colours.push_back(image.pixel(col * 4 + 4, row * 4 + 4));
        }
        return colours;
    };
    const QRgb t = palette::teal, l = palette::lavender, p = palette::pink, o = palette::paper;
    EXPECT_EQ(lamps(paintedBy(PixelKnobPainter(0.95, false, false), 100, 100, 1)),
              (std::vector<QRgb>{t, t, t, t, t, t, l, l, l, p, o}));
    EXPECT_EQ(lamps(paintedBy(PixelKnobPainter(0.1, false, false), 100, 100, 1)),
              (std::vector<QRgb>{t, t, o, o, o, o, o, o, o, o, o}));
    EXPECT_EQ(lamps(paintedBy(PixelKnobPainter(0.95, true, false), 100, 100, 1)), std::vector<QRgb>(11, o));
    // The hub: ink, grey while comparing.
    EXPECT_EQ(paintedBy(PixelKnobPainter(0.5, false, false), 100, 100, 1).pixel(48, 48), palette::ink);
    EXPECT_EQ(paintedBy(PixelKnobPainter(0.5, true, false), 100, 100, 1).pixel(48, 48), palette::grey);
}

TEST(RetroPainters, MascotSprite) {
    const std::array<const char*, 16> rows = {
        "##############..", "#llll#####llll#.", "#llll#w#w#llll##", "#llll#w#w#lllll#",
        "#llll#####lllll#", "#llllllllllllll#", "#l############l#", "#l#wwwwwwwwww#l#",
        "#l#wwwwwwwwww#l#", "#l#ww#wwww#ww#l#", "#l#ww#wwww#ww#l#", "#l#wpwwwwwwpw#l#",
        "#l#wwww##wwww#l#", "#l#wwwwwwwwww#l#", "#l############l#", "################",
    };
    for (int size : {96, 64, 40}) {
        for (int ratio : ratios) {
            SCOPED_TRACE(std::to_string(size) + "/" + std::to_string(ratio));
            const double c = size / 16.0;
            PixelCanvas expected(size, size, ratio);
            for (int r = 0; r < 16; ++r) {
                for (int k = 0; k < 16; ++k) {
                    const char code = rows[r][k];
                    const QRgb colour = code == '#'   ? palette::ink
                                        : code == 'l' ? palette::lavender
                                        : code == 'w' ? palette::paper
                                        : code == 'p' ? palette::pink
                                                      : none;
                    if (colour != none) {
                        expected.fill(k * c, r * c, (k + 1) * c, (r + 1) * c, colour);
                    }
                }
            }
            EXPECT_TRUE(samePixels(expected.image(), paintedBy(MascotPainter(), size, size, ratio)));
        }
    }
    // On a 96-pixel square the cells are 6 pixels and the top-right corner shows the canvas.
    const QImage mascot = paintedBy(MascotPainter(), 96, 96, 1);
    for (auto [x, y] : {std::pair{84, 0}, std::pair{95, 5}, std::pair{90, 6}, std::pair{95, 11}}) {
        EXPECT_EQ(mascot.pixel(x, y), none) << x << "," << y;
    }
    EXPECT_EQ(mascot.pixel(83, 5), palette::ink);
    EXPECT_EQ(mascot.pixel(90, 12), palette::ink);
}

// Where every cell falls on whole pixels, the drawing at twice the ratio is the drawing at 1 with each
// pixel doubled: nothing is smoothed, shifted or thinned on a 2x screen.
TEST(RetroPainters, AtTwiceTheRatioWholeCellsAreTheirPixelsDoubled) {
    std::vector<float> wave;
    for (int i = 0; i < 64; ++i) {
        wave.push_back(i % 16 < 8 ? 0.5f : -0.5f);
        wave.push_back(i % 8 < 4 ? -0.25f : 0.75f);
    }
    const auto samples = std::make_shared<const std::vector<float>>(wave);
    const struct {
        const char* name;
        std::function<std::unique_ptr<Painter>()> make;
        int w, h;
    } cases[] = {
        {"shade", [] { return std::make_unique<ShadePainter>(); }, 13, 9},
        {"stripes", [] { return std::make_unique<StripesPainter>(); }, 30, 32},
        {"dots", [] { return std::make_unique<DotsPainter>(); }, 33, 2},
        {"dither", [] { return std::make_unique<DitherPainter>(); }, 15, 11},
        {"cross", [] { return std::make_unique<CrossPainter>(); }, 12, 12},
        {"note icon",
         [] { return std::make_unique<PixelIconPainter>(icons::note.cells, palette::ink, icons::note.grid); }, 16, 16},
        {"check icon",
         [] { return std::make_unique<PixelIconPainter>(icons::check.cells, palette::ink, icons::check.grid); }, 16,
         16},
        {"mascot", [] { return std::make_unique<MascotPainter>(); }, 64, 64},
        {"knob", [] { return std::make_unique<PixelKnobPainter>(0.6, false, true); }, 100, 100},
        {"scope", [samples] { return std::make_unique<SteppedScopePainter>(samples, 1); }, 63, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage once = paintedBy(*c.make(), c.w, c.h, 1);
        const QImage doubled = once.scaled(once.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        EXPECT_TRUE(samePixels(doubled, paintedBy(*c.make(), c.w, c.h, 2)));
    }
}

} // namespace
