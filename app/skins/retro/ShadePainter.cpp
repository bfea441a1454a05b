#include "ShadePainter.h"

#include "Palette.h"

namespace retro {

void ShadePainter::paint(QPainter& painter, QSizeF size) const {
    for (int y = 0; y < size.height(); y += 2) {
        for (int x = y % 4 == 0 ? 0 : 2; x < size.width(); x += 4) {
            fill(painter, x, y, x + 1, y + 1, palette::ink);
        }
    }
}

} // namespace retro
