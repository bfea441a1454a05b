#include "SkinFixture.h"
#include "support/PaintLog.h"

#include "l10n/LocaleChoice.h"
#include "player/VividtoneStage.h"
#include "skins/modern/ChannelChip.h"
#include "skins/modern/KnobFace.h"
#include "skins/modern/KnobPainter.h"
#include "skins/modern/MainColumn.h"
#include "skins/modern/NowPlaying.h"
#include "skins/modern/Palette.h"
#include "skins/modern/ProgressPainter.h"
#include "skins/modern/ScopePainter.h"
#include "skins/modern/StageLamps.h"

#include <QPainter>
#include <QTest>

#include <cmath>
#include <limits>
#include <numbers>

using namespace qz::test;
using modern::Palette;

namespace {

QImage paintKnob(const modern::KnobPainter& knob) {
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Palette::panel);
    QPainter painter(&image);
    knob.paint(painter, QSizeF(200, 200));
    return image;
}

QColor at(const QImage& image, QPointF point) {
    return image.pixelColor(static_cast<int>(std::floor(point.x())), static_cast<int>(std::floor(point.y())));
}

// A point of the knob at an angle clockwise from 3 o'clock and a distance from the centre.
QPointF onKnob(double degrees, double distance) {
    const double theta = degrees * std::numbers::pi / 180.0;
    return QPointF(100.0 + distance * std::cos(theta), 100.0 + distance * std::sin(theta));
}

TEST(ModernPainters, TheKnobsDotPointsAtTheAmount) {
    // The dot sits 12 px inside the inner knob (radius 74): lower left at 0, up at 0.5, lower right at 1.
    struct Case {
        double value;
        double angle;
    };
    for (const Case& c : {Case{0.0, 135.0}, Case{0.5, 270.0}, Case{1.0, 405.0}}) {
        SCOPED_TRACE(c.value);
        for (bool dim : {false, true}) {
            const QImage image = paintKnob({c.value, dim, false});
            const QColor dot = at(image, onKnob(c.angle, 62.0));
            EXPECT_TRUE(near(dot, dim ? Palette::labelText : Palette::text)) << describe(dot);
            // The other two places hold no dot.
            for (const Case& other : {Case{0.0, 135.0}, Case{0.5, 270.0}, Case{1.0, 405.0}}) {
                if (other.value != c.value) {
                    EXPECT_FALSE(near(at(image, onKnob(other.angle, 62.0)), Palette::text, 40));
                }
            }
        }
    }
}

TEST(ModernPainters, TheKnobsArcRunsFromOrangeThroughPinkToViolet) {
    const QImage full = paintKnob({1.0, false, false});
    // The stroke's middle is 92 px from the centre.
    EXPECT_TRUE(near(at(full, onKnob(137.0, 92.0)), Palette::orange, 16)) << describe(at(full, onKnob(137.0, 92.0)));
    EXPECT_TRUE(near(at(full, onKnob(270.0, 92.0)), Palette::pink, 16)) << describe(at(full, onKnob(270.0, 92.0)));
    EXPECT_TRUE(near(at(full, onKnob(403.0, 92.0)), Palette::violet, 16)) << describe(at(full, onKnob(403.0, 92.0)));
    // The gap at the bottom stays open.
    EXPECT_FALSE(near(at(full, onKnob(90.0, 92.0)), Palette::orange, 60));

    const QImage half = paintKnob({0.5, false, false});
    EXPECT_TRUE(near(at(half, onKnob(200.0, 92.0)), modern::blend(Palette::orange, Palette::pink, 65.0 / 135.0), 20));
    EXPECT_TRUE(near(at(half, onKnob(380.0, 92.0)), Palette::track, 6)) << describe(at(half, onKnob(380.0, 92.0)));

    const QImage none = paintKnob({0.0, false, false});
    EXPECT_TRUE(near(at(none, onKnob(270.0, 92.0)), Palette::track, 6));

    // Dim: the arc shows at 30 %.
    const QImage dim = paintKnob({1.0, true, false});
    const QColor faint = at(dim, onKnob(270.0, 92.0));
    EXPECT_LT(faint.red(), Palette::pink.red() - 60) << describe(faint);
}

// The percentage and the amount's character stay on the inner knob's face, clear of the dot's path,
// however small the knob: the face's radius is half the knob's side less 26 px, and the dot of radius 4
// runs 12 px inside it. The figure's pixels are what differs from the same face painted without it.
using VividtoneFigure = SkinTest;

TEST_F(VividtoneFigure, StaysInsideItsDialAtEverySize) {
    // The widest percentage, and every character in every language.
    QStringList captions;
    for (const QString& language : supportedLanguages) {
        const auto texts = catalogue(language);
        for (int step = 0; step <= 20; ++step) {
            captions << vividtoneCharacter(*texts, step / 20.0);
        }
        captions << texts->vividtoneOriginal();
    }
    captions.removeDuplicates();
    const auto paintFace = [](modern::KnobFace& face, const QString& percent, const QString& caption) {
        face.setState({1.0, false, false}, percent, caption);
        QImage image(face.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Palette::panel);
        face.render(&image);
        return image;
    };
    for (const int side : {64, 90, 120, 150, 180, 220, 280}) {
        SCOPED_TRACE(side);
        modern::KnobFace face;
        face.resize(side + 2 * modern::KnobFace::bleed, side + 2 * modern::KnobFace::bleed);
        const QImage bare = paintFace(face, QString(), QString());
        const QPointF centre(face.width() / 2.0, face.height() / 2.0);
        const double clear = side / 2.0 - 26.0 - 12.0 - 4.0;
        for (const QString& caption : captions) {
            const QImage figure = paintFace(face, QStringLiteral("100%"), caption);
            double farthest = 0.0;
            bool drawn = false;
            for (int y = 0; y < figure.height(); ++y) {
                for (int x = 0; x < figure.width(); ++x) {
                    if (figure.pixel(x, y) != bare.pixel(x, y)) {
                        drawn = true;
                        // The pixel's far corner.
                        const double dx = std::abs(x + 0.5 - centre.x()) + 0.5;
                        const double dy = std::abs(y + 0.5 - centre.y()) + 0.5;
                        farthest = std::max(farthest, std::hypot(dx, dy));
                    }
                }
            }
            EXPECT_LE(farthest, std::max(clear, 0.0)) << caption.toStdString();
            // Big enough to hold it, the face shows the figure.
            if (clear >= 40.0) {
                EXPECT_TRUE(drawn) << caption.toStdString();
            }
        }
    }
}

TEST(ModernPainters, TheKnobsRimTurnsVioletWithTheFocus) {
    const QColor focused = at(paintKnob({0.3, false, true}), QPointF(100.0 + 73.0, 100.0));
    const QColor plain = at(paintKnob({0.3, false, false}), QPointF(100.0 + 73.5, 100.0));
    EXPECT_TRUE(near(focused, Palette::violet, 20)) << describe(focused);
    EXPECT_TRUE(near(plain, Palette::border, 20)) << describe(plain);
}

QImage paintScope(const std::vector<float>& samples) {
    modern::ScopePainter scope(0);
    scope.resize(200, 100);
    scope.setSamples(std::make_shared<const std::vector<float>>(samples));
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Palette::well);
    scope.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool lit(const QColor& colour) {
    return colour.red() + colour.green() + colour.blue() > 400;
}

TEST(ModernPainters, TheScopeIsFlatBelowTwoFramesAndReachesFourPixelsFromTheEdges) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& samples : {std::vector<float>{}, std::vector<float>{0.9F, -0.9F}, std::vector<float>{0.9F}}) {
        const QImage image = paintScope(samples);
        for (int x : {3, 100, 196}) {
            EXPECT_TRUE(lit(image.pixelColor(x, 50))) << x;
            EXPECT_FALSE(lit(image.pixelColor(x, 40))) << x;
        }
    }
    // +1.5 and -2 are clamped to full scale: 4 px from the top, then 4 px from the bottom.
    const auto extremes = modern::ScopePainter::trace({1.5F, 0.0F, -2.0F, 0.0F}, 0, QSizeF(200, 100));
    EXPECT_EQ(extremes, QPolygonF({QPointF(0, 4), QPointF(200, 96)}));
    const QImage image = paintScope({1.5F, 0.0F, -2.0F, 0.0F});
    EXPECT_TRUE(lit(image.pixelColor(2, 4)));
    EXPECT_TRUE(lit(image.pixelColor(197, 95)));
    EXPECT_FALSE(lit(image.pixelColor(2, 30)));
    // The line from (0, 4) to (200, 96) is orange at its start and violet at its end.
    EXPECT_TRUE(near(image.pixelColor(3, 5), Palette::orange, 40)) << describe(image.pixelColor(3, 5));
    EXPECT_TRUE(near(image.pixelColor(196, 94), Palette::violet, 40)) << describe(image.pixelColor(196, 94));
    // The right channel of the same frames, and samples that are not numbers, which count as silence.
    EXPECT_EQ(modern::ScopePainter::trace({1.5F, 0.5F, -2.0F, nan}, 1, QSizeF(200, 100)),
              QPolygonF({QPointF(0, 27), QPointF(200, 50)}));
}

// Two tones at a phase, at most the amplitude, over 1,024 frames.
std::vector<float> tones(double phase, double amplitude) {
    std::vector<float> samples(2048);
    for (std::size_t i = 0; i < 1024; ++i) {
        const double t = phase + static_cast<double>(i) * 2.0 * std::numbers::pi / 96.0;
        samples[2 * i] = static_cast<float>(amplitude * std::sin(t));
        samples[2 * i + 1] = static_cast<float>(amplitude * std::sin(3.0 * t) * std::cos(t / 7.0));
    }
    return samples;
}

// An image at the widget's pixel ratio, cleared to the colour.
QImage canvasFor(const QWidget& widget, const QColor& colour) {
    const qreal ratio = widget.devicePixelRatioF();
    QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(colour);
    return image;
}

TEST(ModernPainters, TheScopeShowsWhatQPainterMakesOfTheGlowAndTheTraceOnTheWell) {
    // One painter through new buffers, sizes and channels, as it lives: each picture must be the one
    // that the glow and the trace blended by QPainter onto the well give.
    struct Case {
        int channel;
        QSize size;
        std::vector<float> samples;
    };
    const Case cases[] = {
        {0, {230, 180}, tones(0.0, 0.7)},
        {0, {230, 180}, tones(1.3, 1.4)},
        {1, {230, 180}, tones(2.1, 0.9)},
        {1, {97, 61}, tones(0.4, 0.5)},
        {0, {97, 61}, {}},
        {0, {301, 143}, tones(3.3, 1.0)},
    };
    modern::ScopePainter scope(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()));
        modern::ScopePainter fresh(c.channel);
        modern::ScopePainter& painter = c.channel == 0 ? scope : fresh;
        painter.resize(c.size);
        painter.setSamples(std::make_shared<const std::vector<float>>(c.samples));
        // Cleared to nothing: the painter covers its whole area.
        QImage shown = canvasFor(painter, Qt::transparent);
        painter.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
        QImage plain = canvasFor(painter, Palette::well);
        {
            QPainter onWell(&plain);
            modern::ScopePainter::paint(onWell, c.samples, c.channel, c.size);
        }
        EXPECT_EQ(shown, plain);
    }
}

TEST(ModernPainters, TheScopePaintsAPartOfItselfAsItsWholeShowsThere) {
    // A scope scrolled half out of sight is painted only where it shows: there the pixels are the
    // whole picture's, glow and trace alike, for strips along every edge and through the middle.
    const QSize size(230, 180);
    const std::vector<float> samples = tones(0.8, 1.2);
    QImage whole(size, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Palette::well);
    {
        QPainter onWell(&whole);
        modern::ScopePainter::paint(onWell, samples, 0, size);
    }
    for (const QRect& strip : {QRect(0, 0, 230, 9), QRect(0, 60, 230, 24), QRect(0, 171, 230, 9), QRect(0, 0, 14, 180),
                               QRect(150, 30, 40, 40)}) {
        SCOPED_TRACE(std::to_string(strip.y()) + "+" + std::to_string(strip.height()));
        modern::ScopePainter scope(0);
        scope.resize(size);
        scope.setSamples(std::make_shared<const std::vector<float>>(samples));
        QImage part(size, QImage::Format_ARGB32_Premultiplied);
        part.fill(Qt::transparent);
        // The region's corner lands on the given point of the image.
        scope.render(&part, strip.topLeft(), QRegion(strip), QWidget::DrawChildren);
        EXPECT_EQ(part.copy(strip), whole.copy(strip));
        // Nothing outside the strip was painted.
        EXPECT_EQ(part.pixelColor(strip.x() == 0 && strip.width() < 230 ? 229 : 0, strip.y() == 0 ? 179 : 0),
                  QColor(Qt::transparent));
    }
}

using NowPlayingCard = SkinTest;

TEST_F(NowPlayingCard, KeepsItsPaintingAtEverySize) {
    playing(4);
    showAt(1440, 900);
    modern::NowPlaying* card = skin->mainColumn()->nowPlaying();
    for (const QSize& size : {QSize(900, 420), QSize(640, 380), QSize(900, 420)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        card->resize(size);
        // Twice: the second painting comes from what the first kept.
        for (int i = 0; i < 2; ++i) {
            QImage shown = canvasFor(*card, Qt::transparent);
            card->render(&shown, QPoint(), QRegion(), QWidget::RenderFlags());
            QImage plain = canvasFor(*card, Qt::transparent);
            {
                QPainter painter(&plain);
                modern::NowPlaying::paintCard(painter, size);
            }
            EXPECT_EQ(shown, plain);
        }
    }
}

QImage paintProgress(std::optional<double> fraction, double position) {
    modern::ProgressPainter strip;
    strip.resize(400, 28);
    strip.setProgress(fraction, position);
    QImage image(400, 28, QImage::Format_ARGB32_Premultiplied);
    image.fill(Palette::panel);
    strip.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(ModernPainters, TheSeekBarFillsToTheFractionAndEndsInTheKnob) {
    // A 16-second track at 0, 1.44 and 8 seconds.
    for (double position : {0.0, 1.44, 8.0}) {
        SCOPED_TRACE(position);
        const double end = position / 16.0 * 400.0;
        const QImage image = paintProgress(position / 16.0, position);
        EXPECT_TRUE(near(image.pixelColor(static_cast<int>(end), 14), Palette::text, 8));
        EXPECT_TRUE(near(image.pixelColor(static_cast<int>(end) + 14, 14), Palette::track, 6));
        if (end > 20) {
            EXPECT_FALSE(near(image.pixelColor(static_cast<int>(end) - 14, 14), Palette::track, 30));
        }
    }
}

TEST(ModernPainters, TheSeekBarRepaintsAroundTheMovedEndOnly) {
    modern::ProgressPainter strip;
    strip.resize(400, 28);
    strip.setProgress(0.25, 4.0);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    PaintLog log(strip);
    QImage shown = paintProgress(0.25, 4.0);
    // The strip as its window keeps it: the panel under each repainted region, then the strip there. A
    // widest of 0: a move within the pixel the end is drawn on paints nothing.
    const struct {
        double fraction;
        int widest;
    } moves[] = {{0.2502, 0}, {0.2505, 0}, {0.26, 24}, {0.7, 400}, {0.01, 400}, {0.0, 24}, {1.0, 400}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.fraction);
        log.clear();
        strip.setProgress(move.fraction, move.fraction * 16.0);
        QCoreApplication::processEvents();
        if (move.widest == 0) {
            EXPECT_TRUE(log.region().isEmpty());
        } else {
            ASSERT_FALSE(log.region().isEmpty());
            EXPECT_LE(log.region().boundingRect().width(), move.widest);
            log.repaintOnto(shown, Palette::panel);
        }
        const QImage whole = paintProgress(move.fraction, move.fraction * 16.0);
        // QPainter steps a gradient along each span from its first pixel, so a span cut by the region
        // may round a colour one level apart.
        int apart = 0;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x) {
                apart += near(shown.pixelColor(x, y), whole.pixelColor(x, y), 1) ? 0 : 1;
            }
        }
        EXPECT_EQ(apart, 0);
    }
}

// Polls 33 ms apart, with a length of 100 s and without one: the strip paints again exactly when its
// picture changes.
TEST(ModernPainters, TheSeekBarPaintsOnlyWhenItsPictureChanges) {
    for (const bool known : {true, false}) {
        SCOPED_TRACE(known);
        const auto fraction = [&](double position) { return known ? std::optional(position / 100.0) : std::nullopt; };
        modern::ProgressPainter strip;
        strip.resize(400, 28);
        strip.setProgress(fraction(3.0), 3.0);
        strip.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
        QCoreApplication::processEvents();
        PaintLog log(strip);
        QImage before = paintProgress(fraction(3.0), 3.0);
        int paints = 0;
        for (int poll = 1; poll <= 90; ++poll) {
            const double position = 3.0 + 0.033 * poll;
            log.clear();
            strip.setProgress(fraction(position), position);
            QCoreApplication::processEvents();
            const QImage after = paintProgress(fraction(position), position);
            EXPECT_EQ(!log.region().isEmpty(), after != before) << position;
            paints += log.region().isEmpty() ? 0 : 1;
            before = after;
        }
        EXPECT_GT(paints, 0);
        if (known) {
            // 3 s of a 100 s track move the end by 12 px, a device pixel at a time.
            EXPECT_LE(paints, static_cast<int>(12 * strip.devicePixelRatioF()));
        }
    }
}

TEST(ModernPainters, WithoutALengthASegmentSlidesAcross) {
    struct Case {
        double position;
        double from, to;
    };
    // At 0 the segment is still outside; at 1.44 s it has just fully come in; at 8 s it touches the end.
    for (const Case& c : {Case{0.0, 0.0, 0.0}, Case{1.44, 0.0, 0.18}, Case{8.0, 0.82, 1.0}}) {
        SCOPED_TRACE(c.position);
        const auto [from, to] = modern::ProgressPainter::segment(c.position);
        EXPECT_NEAR(from, c.from, 1e-9);
        EXPECT_NEAR(to, c.to, 1e-9);
        const QImage image = paintProgress(std::nullopt, c.position);
        for (int x = 4; x < 396; x += 8) {
            const bool inside = x > c.from * 400 + 4 && x < c.to * 400 - 4;
            const bool outside = x < c.from * 400 - 4 || x > c.to * 400 + 4;
            if (inside) {
                EXPECT_FALSE(near(image.pixelColor(x, 14), Palette::track, 30)) << x;
            } else if (outside) {
                EXPECT_TRUE(near(image.pixelColor(x, 14), Palette::track, 6)) << x;
            }
        }
        // No knob without a length.
        EXPECT_FALSE(near(image.pixelColor(static_cast<int>(c.to * 399), 6), Palette::text, 40));
    }
    EXPECT_NEAR(modern::ProgressPainter::segment(9.44).first, 0.0, 1e-9);
    EXPECT_NEAR(modern::ProgressPainter::segment(9.44).second, 0.0, 1e-9);
}

TEST(ModernPainters, ChannelChipsShowTheirState) {
    const QColor colour = Palette::pink;
    struct Case {
        const char* name;
        bool audible, muted, soloed;
        QColor border, fill, bar, solo;
        bool struck;
    };
    const Case cases[] = {
        {"playing", true, false, false, Palette::border, Palette::highlight, colour, Palette::highlight, false},
        {"muted", false, true, false, Palette::dimBorder, Palette::well, Palette::track, Palette::well, true},
        {"soloed", true, false, true, colour, Palette::highlight, colour, colour, false},
        {"muted and soloed", true, true, true, colour, Palette::highlight, colour, colour, true},
        {"silenced by a solo", false, false, false, Palette::dimBorder, Palette::well, Palette::track, Palette::well,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modern::ChannelChip chip(2, {}, {});
        modern::ChannelChip::State state;
        state.label = QStringLiteral("Voice 3");
        state.audible = c.audible;
        state.muted = c.muted;
        state.soloed = c.soloed;
        state.colour = colour;
        chip.setState(state);
        QImage image(chip.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Palette::panel);
        chip.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_TRUE(near(image.pixelColor(22, 0), c.border, 10)) << describe(image.pixelColor(22, 0));
        EXPECT_TRUE(near(image.pixelColor(4, 12), c.fill, 6)) << describe(image.pixelColor(4, 12));
        EXPECT_TRUE(near(image.pixelColor(22, 27), c.bar, 6)) << describe(image.pixelColor(22, 27));
        EXPECT_TRUE(near(image.pixelColor(8, 40), c.solo, 6)) << describe(image.pixelColor(8, 40));
        // The strike-through reaches past the digit on both sides.
        const QColor strike = image.pixelColor(16, 15);
        EXPECT_EQ(!near(strike, c.fill, 20), c.struck) << describe(strike);
    }
}

TEST(ModernPainters, TheStageLampsLightWithTheAmount) {
    const auto english = lookupAppLocalizations(AppLocale{"en"});
    struct Case {
        double amount;
        bool comparing;
        std::array<double, 6> levels;
    };
    const Case cases[] = {
        {0.0, false, {0, 0, 0, 0, 0, 0}},
        {0.12, false, {0.12, 1.0, 0.12, 0.12 / 0.7, 0.02 / 0.9, 0}},
        {0.5, false, {0.5, 1.0, 0.5, 0.5 / 0.7, 0.4 / 0.9, 0}},
        {0.5, true, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.amount << (c.comparing ? " comparing" : ""));
        modern::StageLamps lamps;
        lamps.sync(*english, c.amount, c.comparing);
        lamps.resize(lamps.sizeHint());
        QImage image(lamps.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Palette::panel);
        lamps.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        for (int i = 0; i < 6; ++i) {
            EXPECT_NEAR(lamps.row(i).level(), c.levels[static_cast<std::size_t>(i)], 1e-9) << i;
            const QColor stage = modern::accentRamp(i / 5.0);
            const double level = c.levels[static_cast<std::size_t>(i)];
            const QColor expected =
                level > 0 ? modern::blend(Palette::track, stage, 0.35 + 0.65 * level) : Palette::track;
            const QPointF centre = lamps.lampCentre(i);
            const QColor lamp = image.pixelColor(static_cast<int>(centre.x()), static_cast<int>(centre.y()));
            EXPECT_TRUE(near(lamp, expected, 10)) << i << " " << describe(lamp) << " " << describe(expected);
        }
    }
}

} // namespace
