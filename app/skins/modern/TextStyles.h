#pragma once

#include "skins/TextStyle.h"
#include "skins/modern/Palette.h"

class QPainter;

namespace modern {

// The modern skin's two families: Sora for words, JetBrainsMono for numbers, times, paths and ids.
TextStyle sora(qreal size, int weight = 400, const QColor& color = Palette::text);
TextStyle mono(qreal size, int weight = 400, const QColor& color = Palette::mutedText);
// Section labels (their texts are upper-case in the catalogue).
TextStyle label();
// One line of plain text in the style, cut with an ellipsis, for views that paint rows themselves.
void paintLine(QPainter& painter, const QRectF& rect, const TextStyle& style, const QString& text,
               Qt::Alignment alignment = Qt::AlignLeft);

} // namespace modern
