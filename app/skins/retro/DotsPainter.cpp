#include "DotsPainter.h"

#include "Palette.h"

namespace retro {

void DotsPainter::paint(QPainter& painter, QSizeF size) const {
    for (int x = 0; x + 2 <= size.width(); x += 4) {
        fill(painter, x, 0, x + 2, 2, palette::ink);
    }
}

} // namespace retro
