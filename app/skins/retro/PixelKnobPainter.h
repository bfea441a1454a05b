#pragma once

#include "Painter.h"

namespace retro {

// The Vividtone knob on a raster of 25 × 25 cells: a ring of eleven lamps lit up to the amount, a round
// body with a hard shadow, a pointer, and a dotted square while it has the keyboard focus.
class PixelKnobPainter : public Painter {
public:
    PixelKnobPainter(double amount, bool comparing, bool focused)
        : amount_(amount), comparing_(comparing), focused_(focused) {}

    void paint(QPainter& painter, QSizeF size) const override;
    bool repaints(const Painter& previous, QSizeF) const override;

private:
    double amount_;
    bool comparing_;
    bool focused_;
};

} // namespace retro
