#pragma once

#include <QPainter>
#include <QRgb>
#include <QSizeF>

namespace retro {

// Pixel art drawn into an area of a given size, in logical pixels, with anti-aliasing off. A view is
// handed a new instance at every rebuild of the skin; `repaints` tells whether that instance draws
// anything else than the one it replaces, so that static art is not painted again 30 times a second.
class Painter {
public:
    virtual ~Painter() = default;

    virtual void paint(QPainter& painter, QSizeF size) const = 0;
    // `previous` is of the same type as this painter; both would draw into an area of `size`.
    virtual bool repaints(const Painter& previous, QSizeF size) const = 0;

protected:
    // The rectangle from (x1, y1) to (x2, y2), aliased.
    static void fill(QPainter& painter, double x1, double y1, double x2, double y2, QRgb colour);
};

} // namespace retro
