#include "DitherPainter.h"

#include "Palette.h"

namespace retro {

void DitherPainter::paint(QPainter& painter, QSizeF size) const {
    fill(painter, 0, 0, size.width(), size.height(), palette::paper);
    for (int y = 0; y < size.height(); y += 2) {
        for (int x = y % 4 == 0 ? 0 : 2; x < size.width(); x += 4) {
            fill(painter, x, y, x + 2, y + 2, palette::lightGrey);
        }
    }
}

} // namespace retro
