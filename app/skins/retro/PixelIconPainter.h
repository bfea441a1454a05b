#pragma once

#include "Painter.h"
#include "PixelIconShape.h"

namespace retro {

// An icon made of cells on a square raster, scaled to the area's width.
class PixelIconPainter : public Painter {
public:
    PixelIconPainter(std::span<const PixelCell> cells, QRgb colour, int grid)
        : cells_(cells), colour_(colour), grid_(grid) {}

    void paint(QPainter& painter, QSizeF size) const override;
    // The cell tables are constants, so another table is told by its address; the grid goes with it.
    bool repaints(const Painter& previous, QSizeF) const override;

private:
    std::span<const PixelCell> cells_;
    QRgb colour_;
    int grid_;
};

} // namespace retro
