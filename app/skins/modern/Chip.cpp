#include "skins/modern/Chip.h"

#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"

#include <QPainter>

#include <cmath>

namespace modern {

Chip::Chip(QWidget* parent) : Chip(sora(12, 400, Palette::chipText), Palette::highlight, 28, 12, parent) {}

Chip::Chip(const TextStyle& style, const QColor& fill, int height, int padding, QWidget* parent)
    : QWidget(parent), fill_(fill), height_(height), padding_(padding) {
    text_.setStyle(style);
    text_.setAlignment(Qt::AlignCenter);
}

void Chip::setText(const QString& text) {
    if (text_.setText(text)) {
        setAccessibleName(text);
        updateGeometry();
        update();
    }
}

QSize Chip::sizeHint() const {
    return {static_cast<int>(std::ceil(text_.naturalWidth())) + 2 * padding_, height_};
}

void Chip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintPill(painter, rect(), fill_);
    text_.paint(painter, rect());
}

} // namespace modern
