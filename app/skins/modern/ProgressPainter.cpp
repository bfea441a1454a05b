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

} // namespace

ProgressPainter::ProgressPainter(QWidget* parent) : QWidget(parent) {
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressPainter::setProgress(std::optional<double> fraction, double position) {
    if (fraction == fraction_ && position == position_) {
        return;
    }
    // A known length moves only the end of the played part and the knob: the strip around both ends
    // is painted again, the rest stays as it is.
    if (fraction && fraction_ && std::isfinite(*fraction) && std::isfinite(*fraction_)) {
        const qreal from = std::min(*fraction, *fraction_) * width();
        const qreal to = std::max(*fraction, *fraction_) * width();
        update(QRectF(from - knobRadius - 1, 0, to - from + 2 * knobRadius + 2, height()).toAlignedRect());
    } else {
        update();
    }
    fraction_ = fraction;
    position_ = position;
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
    if (fraction_) {
        const qreal end = *fraction_ * w;
        paintBox(painter, QRectF(0, mid - 3, end, 6), 3.0, fill);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::text);
        painter.drawEllipse(QPointF(end, mid), knobRadius, knobRadius);
        return;
    }
    const auto [start, end] = segment(position_);
    if (start < end) {
        paintBox(painter, QRectF(start * w, mid - 3, (end - start) * w, 6), 3.0, fill);
    }
}

} // namespace modern
