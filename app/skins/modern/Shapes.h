#pragma once

#include <QBrush>
#include <QColor>
#include <QRectF>

class QPainter;

namespace modern {

// A rounded box with an optional border drawn inside its edge (width 0 for none), antialiased.
void paintBox(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& fill, const QColor& border = {},
              qreal borderWidth = 1.0);
// A rectangle whose radius is half its height.
void paintPill(QPainter& painter, const QRectF& rect, const QBrush& fill, const QColor& border = {},
               qreal borderWidth = 1.0);

} // namespace modern
