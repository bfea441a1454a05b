#include "PixelIcon.h"

#include "PixelIconPainter.h"

namespace retro {

PixelIcon::PixelIcon(const PixelIconShape& shape, int size, QRgb colour, QWidget* parent)
    : PainterView(std::make_unique<PixelIconPainter>(shape.cells, colour, shape.grid), parent), shape_(shape),
      colour_(colour) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PixelIcon::setShape(const PixelIconShape& shape) {
    shape_ = shape;
    refresh();
}

void PixelIcon::setColour(QRgb colour) {
    colour_ = colour;
    refresh();
}

void PixelIcon::refresh() {
    setPainter(std::make_unique<PixelIconPainter>(shape_.cells, colour_, shape_.grid));
}

} // namespace retro
