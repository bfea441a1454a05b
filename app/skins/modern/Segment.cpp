#include "skins/modern/Segment.h"

#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"

#include <QPainter>

#include <cmath>

namespace modern {

Segment::Segment(int height, qreal textSize, std::function<void()> action, QWidget* parent)
    : LabelledButton(parent), height_(height), textSize_(textSize) {
    label_.setAlignment(Qt::AlignCenter);
    setAction(std::move(action));
    setFixedHeight(height);
    setSegmentSelected(false);
}

void Segment::setSegmentSelected(bool selected) {
    label_.setStyle(selected ? sora(textSize_, 600, Palette::text) : sora(textSize_, 500, Palette::mutedText));
    setSelected(selected);
}

QSize Segment::sizeHint() const {
    return {static_cast<int>(std::ceil(label_.naturalWidth())) + 2 * (height_ >= 40 ? 18 : 12), height_};
}

void Segment::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal radius = height_ / 2.0 - 2.0;
    if (selected()) {
        paintBox(painter, rect(), radius, Palette::border);
    } else if (hovered()) {
        paintBox(painter, rect(), radius, Palette::highlight);
    }
    label_.paint(painter, rect());
}

} // namespace modern
