#include "TextButton.h"

#include "Palette.h"
#include "TextStyles.h"

#include <QPainter>

#include <cmath>

namespace retro {

namespace {

constexpr int padding = 12;

} // namespace

TextButton::TextButton(QWidget* parent) : ActionButton(parent) {
    setFixedHeight(32);
    label_.setStyle(silk(12));
    label_.setAlignment(Qt::AlignCenter);
}

void TextButton::setLabel(const QString& label) {
    if (label_.setText(label)) {
        setAccessibleName(label);
        updateGeometry();
        update();
    }
}

QSize TextButton::sizeHint() const {
    return {static_cast<int>(std::ceil(label_.naturalWidth())) + 2 * padding + 4, 32};
}

void TextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool inverted = isEnabled() && isDown();
    const QRgb frame = isEnabled() ? palette::ink : palette::grey;
    const QRgb text = !isEnabled() ? palette::grey : inverted ? palette::paper : palette::ink;
    painter.fillRect(rect(), QColor::fromRgba(frame));
    if (!inverted) {
        painter.fillRect(rect().adjusted(2, 2, -2, -2), QColor::fromRgba(palette::paper));
    }
    label_.setStyle(label_.style().withColor(QColor::fromRgba(text)));
    label_.paint(painter, QRectF(rect()));
}

} // namespace retro
