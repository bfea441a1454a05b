#include "TextStyles.h"

#include "skins/AppFonts.h"

namespace retro {

TextStyle pixel(qreal size, QRgb colour, std::optional<qreal> lineHeight, int weight) {
    return {appFonts::pixelifySans, size, weight, QColor::fromRgba(colour), lineHeight, 0.0, true};
}

TextStyle silk(qreal size, QRgb colour) {
    return {appFonts::silkscreen, size, 400, QColor::fromRgba(colour), std::nullopt, 0.6, true};
}

TextStyle vt(qreal size, QRgb colour, std::optional<qreal> lineHeight) {
    return {appFonts::vt323, size, 400, QColor::fromRgba(colour), lineHeight, 0.0, true};
}

} // namespace retro
