#include "skins/modern/TextStyles.h"

#include "skins/AppFonts.h"

#include <QFontMetricsF>
#include <QPainter>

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

void paintLine(QPainter& painter, const QRectF& rect, const TextStyle& style, const QString& text,
               Qt::Alignment alignment) {
    const QFont font = style.font();
    painter.setFont(font);
    painter.setPen(style.color);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, alignment | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace modern
