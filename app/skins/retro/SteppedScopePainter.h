#pragma once

#include "Painter.h"

#include <memory>
#include <vector>

namespace retro {

// One channel of the oscilloscope as a paper trace 2 pixels wide that holds each 4-pixel step's left
// sample, on even heights.
class SteppedScopePainter : public Painter {
public:
    // samples: interleaved left and right; channel 0 is left, 1 right.
    SteppedScopePainter(std::shared_ptr<const std::vector<float>> samples, int channel)
        : samples_(std::move(samples)), channel_(channel) {}

    void paint(QPainter& painter, QSizeF size) const override;
    // The controller hands a new buffer at every poll while the trace moves and keeps the same one once
    // it is silent, so the buffer's identity says whether anything changed.
    bool repaints(const Painter& previous, QSizeF) const override;

private:
    double height(double x, QSizeF size) const;

    std::shared_ptr<const std::vector<float>> samples_;
    int channel_;
};

} // namespace retro
