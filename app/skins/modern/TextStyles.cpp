#include "skins/modern/TextStyles.h"

#include "skins/AppFonts.h"

namespace modern {

TextStyle sora(qreal size, int weight, const QColor& color) {
    return TextStyle{appFonts::sora, size, weight, color, std::nullopt, 0.0};
}

TextStyle mono(qreal size, int weight, const QColor& color) {
    return TextStyle{appFonts::jetBrainsMono, size, weight, color, std::nullopt, 0.0};
}

TextStyle label() {
    TextStyle style = sora(11, 600, Palette::labelText);
    style.spacing = 0.9;
    return style;
}

} // namespace modern
