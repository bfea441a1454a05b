#pragma once

#include "Painter.h"

namespace retro {

// A checkerboard of 2-pixel light-grey squares on paper.
class DitherPainter : public Painter {
public:
    void paint(QPainter& painter, QSizeF size) const override;
    // Its drawing depends on the size alone.
    bool repaints(const Painter&, QSizeF) const override { return false; }
};

} // namespace retro
