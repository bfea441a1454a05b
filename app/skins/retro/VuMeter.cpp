#include "VuMeter.h"

#include "Palette.h"
#include "TextStyles.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace retro {

namespace {

constexpr int segmentWidth = 30;
constexpr int segmentHeight = 10;
constexpr int step = segmentHeight + 3;
constexpr int labelHeight = 18;

QRgb litColour(int segment) {
    return segment <= 6 ? palette::teal : segment <= 9 ? palette::lavender : palette::pink;
}

} // namespace

VuMeter::VuMeter(const QString& label, QWidget* parent) : QWidget(parent) {
    setFixedSize(segmentWidth, segments * step + labelHeight);
    label_.setText(label);
    label_.setStyle(silk(11));
    label_.setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    setAccessibleName(label);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int VuMeter::litFor(double level) {
    return std::isfinite(level) ? static_cast<int>(std::lround(segments * std::clamp(level, 0.0, 1.0))) : 0;
}

void VuMeter::setLevel(double level) {
    const int lit = litFor(level);
    if (lit != lit_) {
        // Only the segments that turn on or off are painted again: from the lowest to the highest of them.
        const int low = std::min(lit, lit_);
        const int high = std::max(lit, lit_);
        update(QRect(0, (segments - high) * step, segmentWidth, (high - 1 - low) * step + segmentHeight));
        lit_ = lit;
    }
}

void VuMeter::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor::fromRgba(palette::paper));
    for (int k = 0; k < segments; ++k) {
        const QRect segment(0, (segments - 1 - k) * step, segmentWidth, segmentHeight);
        painter.fillRect(segment, QColor::fromRgba(palette::ink));
        painter.fillRect(segment.adjusted(2, 2, -2, -2), QColor::fromRgba(k < lit_ ? litColour(k) : palette::paper));
    }
    // Laying out the label costs more than all the segments: only when it is to be painted.
    const QRect label(0, segments * step, width(), labelHeight);
    if (event->region().intersects(label)) {
        label_.paint(painter, label);
    }
}

} // namespace retro
