#include "CrossPainter.h"

#include "Palette.h"

#include <algorithm>
#include <cmath>

namespace retro {

// Drawn as one 2-pixel run per row, snapped to whole pixels so that the two lines mirror each other:
// an aliased stroke of a diagonal would add cap pixels at its ends.
void CrossPainter::paint(QPainter& painter, QSizeF size) const {
    const double w = size.width();
    const double h = size.height();
    for (int row = 0; row < h; ++row) {
        const double start = std::clamp(std::floor((row + 0.5) * w / h - 0.5), 0.0, std::max(0.0, w - 2));
        fill(painter, start, row, start + 2, row + 1, palette::ink);
        fill(painter, w - start - 2, row, w - start, row + 1, palette::ink);
    }
}

} // namespace retro
