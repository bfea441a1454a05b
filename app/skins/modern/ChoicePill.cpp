#include "skins/modern/ChoicePill.h"

#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"

#include <QPainter>

#include <cmath>

namespace modern {

ChoicePill::ChoicePill(std::function<void()> action, QWidget* parent) : LabelledButton(parent) {
    label_.setAlignment(Qt::AlignCenter);
    setAction(std::move(action));
    setChoiceSelected(false);
}

void ChoicePill::setChoiceSelected(bool selected) {
    label_.setStyle(sora(13, selected ? 600 : 500, selected ? Palette::text : Palette::softText));
    setSelected(selected);
    updateGeometry();
    update();
}

QSize ChoicePill::sizeHint() const {
    return {static_cast<int>(std::ceil(label_.naturalWidth())) + 32, 36};
}

void ChoicePill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool on = selected();
    const QColor fill = on ? Palette::highlight : (hovered() ? Palette::raised : QColor(Qt::transparent));
    paintPill(painter, QRectF(rect()), fill, on ? Palette::orange : Palette::border, on ? 1.5 : 1.0);
    label_.paint(painter, QRectF(rect()));
}

} // namespace modern
