#pragma once

#include "Painter.h"

namespace retro {

// A screen of 1-pixel ink dots, every other row shifted by two, that dims what lies under it.
class ShadePainter : public Painter {
public:
    void paint(QPainter& painter, QSizeF size) const override;
    // Its drawing depends on the size alone.
    bool repaints(const Painter&, QSizeF) const override { return false; }
};

} // namespace retro
