#pragma once

#include "PainterView.h"
#include "PixelIconShape.h"

namespace retro {

// A pixel icon, size × size, in one colour.
class PixelIcon : public PainterView {
public:
    PixelIcon(const PixelIconShape& shape, int size, QRgb colour, QWidget* parent = nullptr);

    void setShape(const PixelIconShape& shape);
    void setColour(QRgb colour);
    QRgb colour() const { return colour_; }

private:
    void refresh();

    PixelIconShape shape_;
    QRgb colour_;
};

} // namespace retro
