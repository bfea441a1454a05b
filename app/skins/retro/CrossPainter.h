#pragma once

#include "Painter.h"

namespace retro {

// The check mark of a check row: two ink diagonals 2 pixels wide.
class CrossPainter : public Painter {
public:
    void paint(QPainter& painter, QSizeF size) const override;
    // Its drawing depends on the size alone.
    bool repaints(const Painter&, QSizeF) const override { return false; }
};

} // namespace retro
