#include "MenuItem.h"

#include "Palette.h"
#include "TextStyles.h"

#include <QPainter>

#include <cmath>

namespace retro {

MenuItem::MenuItem(std::function<void()> action, QWidget* parent) : QAbstractButton(parent) {
    setFixedHeight(44);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    label_.setStyle(pixel(17));
    label_.setAlignment(Qt::AlignCenter);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void MenuItem::setLabel(const QString& label) {
    if (label_.setText(label)) {
        setAccessibleName(label);
        updateGeometry();
        update();
    }
}

QSize MenuItem::sizeHint() const {
    return {static_cast<int>(std::ceil(label_.naturalWidth())) + 28, 44};
}

void MenuItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool over = underMouse();
    if (over) {
        painter.fillRect(rect(), QColor::fromRgba(palette::ink));
    }
    label_.setStyle(label_.style().withColor(QColor::fromRgba(over ? palette::paper : palette::ink)));
    label_.paint(painter, QRectF(rect()));
}

} // namespace retro
