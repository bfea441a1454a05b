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
    // Only when a bar or the playhead moves: a position that moves by less than a pixel draws the same.
    bool repaints(const Painter& previous, QSizeF size) const override;

private:
    // The whole pixels where the drawing changes: the first bar, the end of the bars and the playhead
    // (none without a known length).
    struct Marks {
        double firstBar;
        double bars;
        std::optional<double> playhead;
        bool operator==(const Marks&) const = default;
    };
    Marks marks(double width) const;

    std::optional<double> fraction_;
    double position_;
};

} // namespace retro
