#pragma once

#include "Painter.h"

namespace retro {

// Ink bars 2 pixels tall every 4 pixels, behind title bars and running progress bars.
class StripesPainter : public Painter {
public:
    void paint(QPainter& painter, QSizeF size) const override;
    // Its drawing depends on the size alone.
    bool repaints(const Painter&, QSizeF) const override { return false; }
};

} // namespace retro
