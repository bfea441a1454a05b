#pragma once

#include "Painter.h"

namespace retro {

// The mascot, a sprite of 16 × 16 cells scaled to the area's width.
class MascotPainter : public Painter {
public:
    void paint(QPainter& painter, QSizeF size) const override;
    // Its drawing depends on the size alone.
    bool repaints(const Painter&, QSizeF) const override { return false; }
};

} // namespace retro
