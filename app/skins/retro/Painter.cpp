#include "Painter.h"

namespace retro {

void Painter::fill(QPainter& painter, double x1, double y1, double x2, double y2, QRgb colour) {
    painter.fillRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)), QColor::fromRgba(colour));
}

} // namespace retro
