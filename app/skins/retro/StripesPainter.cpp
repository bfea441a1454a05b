#include "StripesPainter.h"

#include "Palette.h"

namespace retro {

void StripesPainter::paint(QPainter& painter, QSizeF size) const {
    for (int y = 0; y < size.height(); y += 4) {
        fill(painter, 0, y, size.width(), y + 2, palette::ink);
    }
}

} // namespace retro
