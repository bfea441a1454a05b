#pragma once

#include "PainterView.h"

#include "core/CoreStatus.h"

#include <functional>
#include <optional>

namespace retro {

// The seek strip: the played fraction, or the sliding block while the length is unknown. A press and
// every horizontal drag seek to the pointer's place when the length is known.
class ProgressStrip : public PainterView {
public:
    explicit ProgressStrip(std::function<void(double)> seek, QWidget* parent = nullptr);

    void sync(const CoreStatus& status);
    // The length that seeking counts on: none when unknown, not a number or not above 0.
    std::optional<double> duration() const { return duration_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void seekAt(double x);

    std::function<void(double)> seek_;
    std::optional<double> duration_;
};

} // namespace retro
