#include "PixelIconPainter.h"

namespace retro {

void PixelIconPainter::paint(QPainter& painter, QSizeF size) const {
    const double c = size.width() / grid_;
    for (const PixelCell& cell : cells_) {
        fill(painter, cell.x * c, cell.y * c, (cell.x + cell.w) * c, (cell.y + cell.h) * c, colour_);
    }
}

bool PixelIconPainter::repaints(const Painter& previous, QSizeF) const {
    const auto& before = static_cast<const PixelIconPainter&>(previous);
    return colour_ != before.colour_ || cells_.data() != before.cells_.data() || cells_.size() != before.cells_.size();
}

} // namespace retro
