#include "skins/modern/Glow.h"

#include <QPainter>
#include <QRadialGradient>

namespace modern {

void Glow::paint(QPainter& painter, const QPointF& topLeft) const {
    const qreal radius = size / 2.0;
    const QPointF centre = topLeft + QPointF(radius, radius);
    QRadialGradient gradient(centre, radius);
    QColor clear = colour;
    clear.setAlpha(0);
    gradient.setColorAt(0.0, colour);
    gradient.setColorAt(0.65, clear);
    gradient.setColorAt(1.0, clear);
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, radius, radius);
    painter.restore();
}

} // namespace modern
