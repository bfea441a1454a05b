#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace modern {

// A soft round light: the colour at the centre fading to nothing at 0.65 of the radius.
struct Glow {
    QColor colour;
    qreal size;
    qreal opacity;

    // Paints the glow with its bounding square's top-left corner at the point.
    void paint(QPainter& painter, const QPointF& topLeft) const;
};

} // namespace modern
