#include "support/QtApp.h"

#include "skins/retro/CrossPainter.h"
#include "skins/retro/DitherPainter.h"
#include "skins/retro/DotsPainter.h"
#include "skins/retro/Icons.h"
#include "skins/retro/MascotPainter.h"
#include "skins/retro/PainterView.h"
#include "skins/retro/Palette.h"
#include "skins/retro/PixelIconPainter.h"
#include "skins/retro/PixelKnobPainter.h"
#include "skins/retro/ProgressStripPainter.h"
#include "skins/retro/ShadePainter.h"
#include "skins/retro/SteppedScopePainter.h"
#include "skins/retro/StripesPainter.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace retro;

// Whether a new painter asks to be painted again after the one it replaces, for each rule of the skin.
TEST(RetroPainters, RepaintRules) {
    const auto buffer = std::make_shared<const std::vector<float>>(std::vector<float>{0.5F, 0.5F, 0.1F, 0.1F});
    const auto sameContent = std::make_shared<const std::vector<float>>(*buffer);
    const std::array<PixelCell, 1> otherCells{{{4, 3, 3, 10}}};
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Painter>()> before, after;
        bool repaints;
    };
    const auto make = [](auto painter) {
        return [=]() -> std::unique_ptr<Painter> { return std::make_unique<decltype(painter)>(painter); };
    };
    const Case cases[] = {
        {"shade", make(ShadePainter()), make(ShadePainter()), false},
        {"stripes", make(StripesPainter()), make(StripesPainter()), false},
        {"dots", make(DotsPainter()), make(DotsPainter()), false},
        {"dither", make(DitherPainter()), make(DitherPainter()), false},
        {"mascot", make(MascotPainter()), make(MascotPainter()), false},
        {"cross", make(CrossPainter()), make(CrossPainter()), false},
        {"icon, same table and colour", make(PixelIconPainter(icons::play.cells, palette::ink, 16)),
         make(PixelIconPainter(icons::play.cells, palette::ink, 16)), false},
        {"icon, another colour", make(PixelIconPainter(icons::play.cells, palette::ink, 16)),
         make(PixelIconPainter(icons::play.cells, palette::paper, 16)), true},
        {"icon, another table", make(PixelIconPainter(icons::play.cells, palette::ink, 16)),
         make(PixelIconPainter(icons::pause.cells, palette::ink, 16)), true},
        {"icon, an equal table elsewhere", make(PixelIconPainter(icons::pause.cells.first(1), palette::ink, 16)),
         make(PixelIconPainter(otherCells, palette::ink, 16)), true},
        {"icon, another grid only", make(PixelIconPainter(icons::play.cells, palette::ink, 16)),
         make(PixelIconPainter(icons::play.cells, palette::ink, 8)), false},
        {"strip, same", make(ProgressStripPainter(0.5, 3.0)), make(ProgressStripPainter(0.5, 3.0)), false},
        {"strip, fraction", make(ProgressStripPainter(0.5, 3.0)), make(ProgressStripPainter(0.6, 3.0)), true},
        {"strip, fraction lost", make(ProgressStripPainter(0.5, 3.0)), make(ProgressStripPainter(std::nullopt, 3.0)),
         true},
        {"strip, position", make(ProgressStripPainter(std::nullopt, 3.0)),
         make(ProgressStripPainter(std::nullopt, 3.1)), true},
        {"scope, same buffer", make(SteppedScopePainter(buffer, 0)), make(SteppedScopePainter(buffer, 0)), false},
        {"scope, same buffer, other channel", make(SteppedScopePainter(buffer, 0)),
         make(SteppedScopePainter(buffer, 1)), false},
        {"scope, new buffer of equal samples", make(SteppedScopePainter(buffer, 0)),
         make(SteppedScopePainter(sameContent, 0)), true},
        {"knob, same", make(PixelKnobPainter(0.4, false, false)), make(PixelKnobPainter(0.4, false, false)), false},
        {"knob, amount", make(PixelKnobPainter(0.4, false, false)), make(PixelKnobPainter(0.45, false, false)), true},
        {"knob, comparing", make(PixelKnobPainter(0.4, false, false)), make(PixelKnobPainter(0.4, true, false)), true},
        {"knob, focused", make(PixelKnobPainter(0.4, false, false)), make(PixelKnobPainter(0.4, false, true)), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.after()->repaints(*c.before(), QSizeF(400, 36)), c.repaints) << c.name;
    }
}

QImage paintStrip(const ProgressStripPainter& strip, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    strip.paint(painter, size);
    return image;
}

// Polls 33 ms apart, with a length of 100 s and without one, at two widths: the strip asks to be painted
// again whenever its picture changes, and with a known length only when the playhead or a bar moves.
TEST(RetroPainters, TheSeekStripRepaintsWhenItsPictureChanges) {
    for (const QSize size : {QSize(557, 36), QSize(400, 36)}) {
        for (const bool known : {true, false}) {
            SCOPED_TRACE(std::to_string(size.width()) + (known ? " known" : " unknown"));
            const auto strip = [&](double position) {
                return ProgressStripPainter(known ? std::optional(position / 100.0) : std::nullopt, position);
            };
            int repaints = 0;
            int changes = 0;
            for (int poll = 1; poll <= 300; ++poll) {
                const double from = 3.0 + 0.033 * (poll - 1);
                const double to = from + 0.033;
                const bool repainted = strip(to).repaints(strip(from), size);
                const bool changed = paintStrip(strip(to), size) != paintStrip(strip(from), size);
                if (changed) {
                    EXPECT_TRUE(repainted) << to;
                }
                repaints += repainted ? 1 : 0;
                changes += changed ? 1 : 0;
            }
            EXPECT_GT(changes, 0);
            if (known) {
                // 10 s of a 100 s track move the playhead by a tenth of the strip, a pixel at a time, and
                // the end of the bars on a third of those pixels in between.
                EXPECT_LE(repaints, (size.width() / 10 + 1) * 4 / 3 + 1);
            }
        }
    }
}

class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
    int paints = 0;
};

// The view paints again only when its new painter says so, or when the painter is of another kind.
TEST(RetroPainters, ViewRepaintsOnlyWhenItsPainterChanged) {
    PainterView view(std::make_unique<PixelKnobPainter>(0.5, false, false));
    view.resize(100, 100);
    view.show();
    ASSERT_TRUE(qz::test::processUntil([&] { return view.isVisible(); }));
    QCoreApplication::processEvents();
    PaintCounter counter;
    view.installEventFilter(&counter);
    const auto settle = [] {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    };
    for (int poll = 0; poll < 30; ++poll) {
        view.setPainter(std::make_unique<PixelKnobPainter>(0.5, false, false));
        settle();
    }
    EXPECT_EQ(counter.paints, 0);
    view.setPainter(std::make_unique<PixelKnobPainter>(0.55, false, false));
    EXPECT_TRUE(qz::test::processUntil([&] { return counter.paints == 1; }));
    view.setPainter(std::make_unique<MascotPainter>());
    EXPECT_TRUE(qz::test::processUntil([&] { return counter.paints == 2; }));
}

} // namespace
