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
        EXPECT_EQ(c.after()->repaints(*c.before()), c.repaints) << c.name;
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
