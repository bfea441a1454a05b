#include "CheckRow.h"

#include "CrossPainter.h"
#include "Palette.h"
#include "TextStyles.h"

#include <QPainter>

#include <cmath>

namespace retro {

namespace {

constexpr int box = 16;
constexpr int gap = 10;

} // namespace

CheckRow::CheckRow(std::function<void()> action, QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    label_.setStyle(pixel(16));
    label_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void CheckRow::setLabel(const QString& label) {
    if (label_.setText(label)) {
        setAccessibleName(label);
        updateGeometry();
        update();
    }
}

QSize CheckRow::sizeHint() const {
    return {box + gap + static_cast<int>(std::ceil(label_.naturalWidth())),
            std::max(box, static_cast<int>(std::ceil(label_.lineHeight())))};
}

void CheckRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect frame(0, (height() - box) / 2, box, box);
    painter.fillRect(frame, QColor::fromRgba(palette::ink));
    painter.fillRect(frame.adjusted(2, 2, -2, -2), QColor::fromRgba(palette::paper));
    if (isChecked()) {
        painter.save();
        painter.translate(frame.topLeft() + QPoint(4, 4));
        CrossPainter().paint(painter, QSizeF(box - 8, box - 8));
        painter.restore();
    }
    label_.paint(painter, QRectF(box + gap, 0, width() - box - gap, height()));
}

} // namespace retro
