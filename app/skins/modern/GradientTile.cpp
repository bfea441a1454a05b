#include "skins/modern/GradientTile.h"

#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"

#include <QPainter>

namespace modern {

GradientTile::GradientTile(Icon icon, int size, QWidget* parent) : QWidget(parent), icon_(icon) {
    setFixedSize(size, size);
}

void GradientTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBox(painter, QRectF(rect()), width() * 0.3, accentGradient());
    paintIcon(painter, QRectF(rect()), icon_, Palette::window, width() * 0.5);
}

} // namespace modern
