#include "Crumb.h"

#include "Palette.h"
#include "TextStyles.h"

#include <QPainter>

#include <cmath>

namespace retro {

Crumb::Crumb(QWidget* parent) : QAbstractButton(parent) {
    setFixedHeight(24);
    setFocusPolicy(Qt::TabFocus);
    label_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (open_) {
            open_();
        }
    });
}

void Crumb::sync(const QString& label, std::function<void()> open) {
    open_ = std::move(open);
    const bool changed = label_.setStyle(pixel(15, palette::ink, std::nullopt, current() ? 700 : 400));
    if (label_.setText(label) || changed) {
        setAccessibleName(label);
        updateGeometry();
        update();
    }
    setEnabled(!current());
    setCursor(current() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

QSize Crumb::sizeHint() const {
    return {static_cast<int>(std::ceil(label_.naturalWidth())), 24};
}

void Crumb::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    label_.paint(painter, QRectF(rect()));
    if (!current()) {
        // Underlined as a link, one pixel under the text's baseline.
        const qreal baseline = (height() + label_.lineHeight()) / 2.0 - 3.0;
        painter.fillRect(QRectF(0, std::round(baseline), std::ceil(label_.naturalWidth()), 1),
                         QColor::fromRgba(palette::ink));
    }
}

} // namespace retro
