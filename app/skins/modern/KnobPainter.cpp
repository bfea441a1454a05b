#include "skins/modern/KnobPainter.h"

#include "skins/modern/Blur.h"
#include "skins/modern/Palette.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace modern {

namespace {

// Angles are clockwise from 3 o'clock on a screen whose y grows downwards; Qt's arcs run the other
// way, so they are negated.
constexpr double startAngle = 135.0;
constexpr double sweep = 270.0;
// From the edge of the painting to the inner knob's rim, from the rim to the dot's centre, and the dot's radius.
constexpr double faceInset = 26.0;
constexpr double dotInset = 12.0;
constexpr double dotRadius = 4.0;

double faceRadius(const QSizeF& size) {
    return std::min(size.width(), size.height()) / 2.0 - faceInset;
}

QPainterPath arc(const QRectF& square, double fraction) {
    QPainterPath path;
    path.arcMoveTo(square, -startAngle);
    path.arcTo(square, -startAngle, -sweep * fraction);
    return path;
}

// Orange where the arc starts, pink at the top, violet where it ends; the seam lies in the gap at
// the bottom.
QConicalGradient sweepGradient(const QPointF& centre) {
    QConicalGradient gradient(centre, 270.0);
    gradient.setColorAt(0.0, Palette::violet);
    gradient.setColorAt(0.125, Palette::violet);
    gradient.setColorAt(0.5, Palette::pink);
    gradient.setColorAt(0.875, Palette::orange);
    gradient.setColorAt(1.0, Palette::orange);
    return gradient;
}

} // namespace

void KnobPainter::paint(QPainter& painter, const QSizeF& size) const {
    const double s = std::min(size.width(), size.height());
    const QPointF c(size.width() / 2.0, size.height() / 2.0);
    const double r = s / 2.0 - 8.0;
    const double r2 = faceRadius(size);
    if (r <= 0.0) {
        return;
    }
    const QRectF square(c.x() - r, c.y() - r, 2.0 * r, 2.0 * r);
    const double v = std::clamp(value, 0.0, 1.0);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Palette::track, 8.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(arc(square, 1.0));

    if (v > 0.0) {
        const double a = dim ? 0.3 : 1.0;
        const QPainterPath valueArc = arc(square, v);
        const QBrush colours(sweepGradient(c));
        paintBlurred(painter, valueArc, QPen(colours, 14.0, Qt::SolidLine, Qt::RoundCap), Qt::NoBrush, 8.0, a * 0.5);
        painter.setOpacity(a);
        painter.setPen(QPen(colours, 8.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(valueArc);
        painter.setOpacity(1.0);
    }

    if (r2 > 0.0) {
        QPainterPath shadow;
        shadow.addEllipse(c + QPointF(0.0, 6.0), r2, r2);
        paintBlurred(painter, shadow, Qt::NoPen, QColor(0, 0, 0), 10.0, 0.45);

        QLinearGradient face(0.0, c.y() - r2, 0.0, c.y() + r2);
        face.setColorAt(0.0, Palette::raised);
        face.setColorAt(1.0, Palette::well);
        painter.setPen(Qt::NoPen);
        painter.setBrush(face);
        painter.drawEllipse(c, r2, r2);

        const double rim = focused ? 2.0 : 1.0;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(focused ? Palette::violet : Palette::border, rim));
        painter.drawEllipse(c, r2 - rim / 2.0, r2 - rim / 2.0);

        const double theta = (startAngle + v * sweep) * std::numbers::pi / 180.0;
        const QPointF dot = c + (r2 - dotInset) * QPointF(std::cos(theta), std::sin(theta));
        painter.setPen(Qt::NoPen);
        painter.setBrush(dim ? Palette::labelText : Palette::text);
        painter.drawEllipse(dot, dotRadius, dotRadius);
    }
    painter.restore();
}

double KnobPainter::clearRadius(const QSizeF& size) {
    return faceRadius(size) - dotInset - dotRadius;
}

} // namespace modern
