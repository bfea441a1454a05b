#include "Box.h"

#include <QPainter>

namespace retro {

Box::Box(int shadow, QRgb fill, QWidget* parent) : QWidget(parent), shadow_(shadow), fill_(fill) {
    setContentsMargins(2, 2, 2 + shadow, 2 + shadow);
}

void Box::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect box = boxRect();
    if (shadow_ > 0) {
        painter.fillRect(box.translated(shadow_, shadow_), QColor::fromRgba(palette::ink));
    }
    painter.fillRect(box, QColor::fromRgba(palette::ink));
    painter.fillRect(box.adjusted(2, 2, -2, -2), QColor::fromRgba(fill_));
}

} // namespace retro
