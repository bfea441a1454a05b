#include "UpdateProgress.h"

#include "Palette.h"
#include "StripesPainter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace retro {

UpdateProgress::UpdateProgress(QWidget* parent) : QWidget(parent) {
    setFixedHeight(18);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void UpdateProgress::setFraction(std::optional<double> fraction) {
    if (fraction != fraction_) {
        fraction_ = fraction;
        update();
    }
}

void UpdateProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(palette::ink));
    painter.fillRect(rect().adjusted(2, 2, -2, -2), QColor::fromRgba(palette::paper));
    const QRect inner = rect().adjusted(4, 4, -4, -4);
    if (fraction_) {
        const int filled = static_cast<int>(std::lround(std::clamp(*fraction_, 0.0, 1.0) * inner.width()));
        painter.fillRect(QRect(inner.topLeft(), QSize(filled, inner.height())), QColor::fromRgba(palette::ink));
    } else {
        painter.translate(inner.topLeft());
        painter.setClipRect(QRect(QPoint(0, 0), inner.size()));
        StripesPainter().paint(painter, QSizeF(inner.size()));
    }
}

} // namespace retro
