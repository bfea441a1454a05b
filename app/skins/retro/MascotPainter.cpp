#include "MascotPainter.h"

#include "Palette.h"

#include <array>
#include <string_view>

namespace retro {

namespace {

// "#" ink, "l" lavender, "w" paper, "p" pink, "." nothing.
constexpr std::array<std::string_view, 16> sprite = {
    "##############..", "#llll#####llll#.", "#llll#w#w#llll##", "#llll#w#w#lllll#",
    "#llll#####lllll#", "#llllllllllllll#", "#l############l#", "#l#wwwwwwwwww#l#",
    "#l#wwwwwwwwww#l#", "#l#ww#wwww#ww#l#", "#l#ww#wwww#ww#l#", "#l#wpwwwwwwpw#l#",
    "#l#wwww##wwww#l#", "#l#wwwwwwwwww#l#", "#l############l#", "################",
};

} // namespace

void MascotPainter::paint(QPainter& painter, QSizeF size) const {
    const double c = size.width() / 16;
    for (int row = 0; row < 16; ++row) {
        for (int col = 0; col < 16; ++col) {
            QRgb colour = 0;
            switch (sprite[row][col]) {
            case '#':
                colour = palette::ink;
                break;
            case 'l':
                colour = palette::lavender;
                break;
            case 'w':
                colour = palette::paper;
                break;
            case 'p':
                colour = palette::pink;
                break;
            default:
                continue;
            }
            fill(painter, col * c, row * c, (col + 1) * c, (row + 1) * c, colour);
        }
    }
}

} // namespace retro
