#include "ProgressStripPainter.h"

#include "Palette.h"

#include <algorithm>
#include <cmath>

namespace retro {

void ProgressStripPainter::paint(QPainter& painter, QSizeF size) const {
    const double w = size.width();
    const double h = size.height();
    fill(painter, 0, 0, w, h, palette::ink);
    fill(painter, 2, 2, w - 2, h - 2, palette::paper);
    const double inner = w - 4;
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
    for (double x = std::round(start); x < end; x += 3) {
        fill(painter, x, 6, x + 2, h - 6, palette::ink);
    }
    if (fraction_) {
        const double p = std::round(end);
        fill(painter, p - 1, 0, p + 2, h, palette::pink);
    }
}

bool ProgressStripPainter::repaints(const Painter& previous) const {
    const auto& before = static_cast<const ProgressStripPainter&>(previous);
    return fraction_ != before.fraction_ || position_ != before.position_;
}

} // namespace retro
