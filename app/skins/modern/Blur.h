#pragma once

#include <QBrush>
#include <QImage>
#include <QPainterPath>
#include <QPen>

#include <climits>

class QPainter;

namespace modern {

// QPainter has no blur: these approximate a Gaussian blur of the given sigma by three box blurs.

// Blurs a premultiplied ARGB image in place.
void blurImage(QImage& image, qreal sigma);
// The image made `factor` times larger with bilinear filtering. Done here rather than by QPainter,
// whose smooth scaling hands the rows to a thread pool: a small image at 30 frames a second costs far
// more in hand-offs than in arithmetic.
QImage enlarged(const QImage& source, int factor);
// The same enlargement laid over an opaque colour into `target`, exactly as QPainter would blend it
// there, cut to the target's size. A view that paints its own backdrop this way needs no blending
// pass of its own and leaves the views under it alone. Only the target's rows from `top` to `bottom`
// (inclusive, kept within the target) are written: those of a view that shows only in part.
void enlargeOnto(const QImage& source, int factor, QRgb backdrop, QImage& target, int top = 0, int bottom = INT_MAX);
// Paints the path stroked with the pen (or filled with the brush when the pen is none), blurred, at
// the opacity. `scale` below 1 blurs a smaller image and draws it enlarged, which is far cheaper for
// wide soft glows and looks the same.
void paintBlurred(QPainter& painter, const QPainterPath& path, const QPen& pen, const QBrush& brush, qreal sigma,
                  qreal opacity, qreal scale = 1.0);

} // namespace modern
