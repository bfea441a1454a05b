#include "skins/modern/Box.h"

#include "skins/modern/Shapes.h"

#include <QPainter>

namespace modern {

Box::Box(const QColor& fill, const QColor& border, qreal radius, QWidget* parent)
    : QWidget(parent), fill_(fill), border_(border), radius_(radius) {}

void Box::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBox(painter, rect(), radius_, fill_, border_);
}

} // namespace modern
