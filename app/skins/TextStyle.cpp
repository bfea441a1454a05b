#include "skins/TextStyle.h"

#include "skins/AppFonts.h"

#include <cmath>

QFont TextStyle::font() const {
    QFont font(family);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(static_cast<QFont::Weight>(weight));
    if (spacing != 0.0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    }
    if (pixelFace) {
        // Qt 6.4 cannot turn off one font feature: unshaped, "fi" stays two letters.
        font.setStyleStrategy(static_cast<QFont::StyleStrategy>(QFont::PreferNoShaping | QFont::NoAntialias));
    }
    return withHanFaces(font);
}

TextStyle TextStyle::withColor(const QColor& other) const {
    TextStyle style = *this;
    style.color = other;
    return style;
}

TextStyle TextStyle::withWeight(int other) const {
    TextStyle style = *this;
    style.weight = other;
    return style;
}
