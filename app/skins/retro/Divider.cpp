#include "Divider.h"

#include "Palette.h"

#include <QPainter>

namespace retro {

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setFixedWidth(2);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor::fromRgba(palette::ink));
}

} // namespace retro
