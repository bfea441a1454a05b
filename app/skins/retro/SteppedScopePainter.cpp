#include "SteppedScopePainter.h"

#include "Palette.h"

#include <algorithm>
#include <cmath>

namespace retro {

void SteppedScopePainter::paint(QPainter& painter, QSizeF size) const {
    if (size.width() <= 0) {
        return;
    }
    // The trace as rectangles: a stroked path would add cap pixels at every step when aliased.
    for (int x = 4; x <= size.width(); x += 4) {
        const double left = height(x - 4, size);
        const double right = height(x, size);
        fill(painter, x - 5, left - 1, x + 1, left + 1, palette::paper);
        fill(painter, x - 1, std::min(left, right) - 1, x + 1, std::max(left, right) + 1, palette::paper);
    }
}

double SteppedScopePainter::height(double x, QSizeF size) const {
    const double mid = size.height() / 2;
    const std::size_t frames = samples_ ? samples_->size() / 2 : 0;
    if (frames < 2) {
        return mid;
    }
    const auto i = static_cast<std::size_t>(std::round(x / size.width() * static_cast<double>(frames - 1)));
    const float sample = (*samples_)[2 * i + static_cast<std::size_t>(channel_)];
    // A broken sample from a decoder must not turn into a wild height.
    const double v = std::isfinite(sample) ? std::clamp(static_cast<double>(sample), -1.0, 1.0) : 0.0;
    return std::round((mid - v * (mid - 6)) / 2) * 2;
}

bool SteppedScopePainter::repaints(const Painter& previous, QSizeF) const {
    return samples_ != static_cast<const SteppedScopePainter&>(previous).samples_;
}

} // namespace retro
