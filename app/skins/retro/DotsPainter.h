#pragma once

#include "Painter.h"

namespace retro {

// One row of 2-pixel ink squares, 2 pixels apart: leaders and menu separators.
class DotsPainter : public Painter {
public:
    void paint(QPainter& painter, QSizeF size) const override;
    // Its drawing depends on the size alone.
    bool repaints(const Painter&, QSizeF) const override { return false; }
};

} // namespace retro
