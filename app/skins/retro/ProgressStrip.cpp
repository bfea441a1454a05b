#include "ProgressStrip.h"

#include "ProgressStripPainter.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace retro {

ProgressStrip::ProgressStrip(std::function<void(double)> seek, QWidget* parent)
    : PainterView(std::make_unique<ProgressStripPainter>(std::nullopt, 0.0), parent), seek_(std::move(seek)) {
    setFixedHeight(36);
    setCursor(Qt::PointingHandCursor);
    // The strip fills its frame: the windows under it need not be painted again when it moves.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ProgressStrip::sync(const CoreStatus& status) {
    duration_ =
        status.duration && std::isfinite(*status.duration) && *status.duration > 0 ? status.duration : std::nullopt;
    const double position = std::isfinite(status.position) ? status.position : 0.0;
    std::optional<double> fraction;
    if (duration_) {
        fraction = std::clamp(position / *duration_, 0.0, 1.0);
    }
    setPainter(std::make_unique<ProgressStripPainter>(fraction, position));
}

void ProgressStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        seekAt(event->position().x());
    }
}

void ProgressStrip::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        seekAt(event->position().x());
    }
}

void ProgressStrip::seekAt(double x) {
    if (!duration_ || width() <= 0 || !std::isfinite(x)) {
        return;
    }
    seek_(std::clamp(x / width(), 0.0, 1.0) * *duration_);
}

} // namespace retro
