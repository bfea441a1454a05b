#include "skins/modern/Shapes.h"

#include <QPainter>
#include <QPen>

namespace modern {

void paintBox(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& fill, const QColor& border,
              qreal borderWidth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool bordered = border.isValid() && borderWidth > 0.0;
    const qreal inset = bordered ? borderWidth / 2.0 : 0.0;
    const QRectF box = rect.adjusted(inset, inset, -inset, -inset);
    painter.setPen(bordered ? QPen(border, borderWidth) : QPen(Qt::NoPen));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, std::max(0.0, radius - inset), std::max(0.0, radius - inset));
    painter.restore();
}

void paintPill(QPainter& painter, const QRectF& rect, const QBrush& fill, const QColor& border, qreal borderWidth) {
    paintBox(painter, rect, rect.height() / 2.0, fill, border, borderWidth);
}

} // namespace modern
