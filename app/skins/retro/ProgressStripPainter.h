#pragma once

#include "Painter.h"

#include <optional>

namespace retro {

// The seek strip: a framed row of ink bars up to the played fraction with a pink playhead, or, with
// no known fraction, a block of bars a fifth of the strip wide that slides along with the position.
class ProgressStripPainter : public Painter {
public:
    // fraction in 0..1; position in seconds.
    ProgressStripPainter(std::optional<double> fraction, double position) : fraction_(fraction), position_(position) {}

    void paint(QPainter& painter, QSizeF size) const override;
    bool repaints(const Painter& previous) const override;

private:
    std::optional<double> fraction_;
    double position_;
};

} // namespace retro
