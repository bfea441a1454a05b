#include "ProgressStripPainter.h"

#include "Palette.h"

#include <algorithm>
#include <cmath>

namespace retro {

ProgressStripPainter::Marks ProgressStripPainter::marks(double width) const {
    const double inner = width - 4;
    double start = 2.0;
    double end = 2.0;
    if (fraction_) {
        end = std::clamp(*fraction_, 0.0, 1.0) * inner + 2;
    } else {
        // The block comes back every 9.6 seconds of position and stands still while it does.
        const double position = std::isfinite(position_) ? position_ : 0.0;
        const double turn = position / 8 - 1.2 * std::floor(position / 8 / 1.2);
        const double d = turn - 0.2;
        start = std::clamp(d, 0.0, 1.0) * inner + 2;
        end = std::clamp(d + 0.2, 0.0, 1.0) * inner + 2;
    }
    const double first = std::round(start);
    // The bars stand every 3 px from the first while they begin before the end.
    const double bars = end > first ? first + 3 * std::ceil((end - first) / 3) : first;
    return {first, bars, fraction_ ? std::optional(std::round(end)) : std::nullopt};
}

void ProgressStripPainter::paint(QPainter& painter, QSizeF size) const {
    const double w = size.width();
    const double h = size.height();
    fill(painter, 0, 0, w, h, palette::ink);
    fill(painter, 2, 2, w - 2, h - 2, palette::paper);
    const Marks at = marks(w);
    for (double x = at.firstBar; x < at.bars; x += 3) {
        fill(painter, x, 6, x + 2, h - 6, palette::ink);
    }
    if (at.playhead) {
        fill(painter, *at.playhead - 1, 0, *at.playhead + 2, h, palette::pink);
    }
}

bool ProgressStripPainter::repaints(const Painter& previous, QSizeF size) const {
    const auto& before = static_cast<const ProgressStripPainter&>(previous);
    return marks(size.width()) != before.marks(size.width());
}

} // namespace retro
