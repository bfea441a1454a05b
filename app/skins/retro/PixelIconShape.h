#pragma once

#include <span>

namespace retro {

// One filled rectangle of a pixel icon, counted in cells of its raster.
struct PixelCell {
    int x;
    int y;
    int w;
    int h;
};

// A pixel icon: its cells on a raster of grid × grid.
struct PixelIconShape {
    std::span<const PixelCell> cells;
    int grid;
};

} // namespace retro
