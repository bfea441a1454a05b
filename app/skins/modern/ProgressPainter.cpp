#include "skins/modern/ProgressPainter.h"

#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace modern {

namespace {

// The knob's radius: a move of the played part's end repaints the strip that far around both ends.
constexpr qreal knobRadius = 8.0;

// Ends are drawn on whole device pixels, so the strip looks the same until an end moves by one: the polls
// that move the position by a fraction of a pixel paint nothing.
qreal onPixel(qreal x, qreal ratio) {
    return std::round(x * ratio) / ratio;
}

} // namespace

ProgressPainter::ProgressPainter(QWidget* parent) : QWidget(parent) {
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressPainter::setProgress(std::optional<double> fraction, double position) {
    if (fraction == fraction_ && position == position_) {
        return;
    }
    const auto [oldStart, oldEnd] = shown(fraction_, position_);
    const auto [start, end] = shown(fraction, position);
    if (fraction.has_value() != fraction_.has_value()) {
        update();
    } else if (fraction && std::isfinite(oldEnd) && std::isfinite(end)) {
        // A known length moves only the end of the played part and the knob: the strip around both ends
        // is painted again, the rest stays as it is.
        if (end != oldEnd) {
            const qreal from = std::min(end, oldEnd);
            const qreal to = std::max(end, oldEnd);
            update(QRectF(from - knobRadius - 1, 0, to - from + 2 * knobRadius + 2, height()).toAlignedRect());
        }
    } else if (start != oldStart || end != oldEnd) {
        update();
    }
    fraction_ = fraction;
    position_ = position;
}

std::pair<qreal, qreal> ProgressPainter::shown(std::optional<double> fraction, double position) const {
    const qreal w = width();
    const qreal ratio = devicePixelRatioF();
    if (fraction) {
        return {0.0, onPixel(*fraction * w, ratio)};
    }
    const auto [start, end] = segment(position);
    return {onPixel(start * w, ratio), onPixel(end * w, ratio)};
}

std::pair<double, double> ProgressPainter::segment(double position) {
    const double period = 1.18;
    double d = std::fmod(position / 8.0, period);
    if (d < 0.0) {
        d += period;
    }
    d -= 0.18;
    return {std::clamp(d, 0.0, 1.0), std::clamp(d + 0.18, 0.0, 1.0)};
}

void ProgressPainter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = width();
    const qreal mid = height() / 2.0;
    paintBox(painter, QRectF(0, mid - 3, w, 6), 3.0, Palette::track);
    // The gradient spans the whole strip, so a short fill shows only its orange end.
    QLinearGradient fill(0, 0, w, height());
    fill.setColorAt(0.0, Palette::orange);
    fill.setColorAt(0.5, Palette::pink);
    fill.setColorAt(1.0, Palette::violet);
    const auto [start, end] = shown(fraction_, position_);
    if (fraction_) {
        paintBox(painter, QRectF(0, mid - 3, end, 6), 3.0, fill);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::text);
        painter.drawEllipse(QPointF(end, mid), knobRadius, knobRadius);
        return;
    }
    if (start < end) {
        paintBox(painter, QRectF(start, mid - 3, end - start, 6), 3.0, fill);
    }
}

} // namespace modern
