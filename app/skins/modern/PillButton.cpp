#include "skins/modern/PillButton.h"

#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"

#include <QPainter>

#include <cmath>

namespace modern {

namespace {

constexpr int buttonHeight = 44;
constexpr int padding = 18;
constexpr int iconSize = 20;
constexpr int gap = 10;

} // namespace

PillButton::PillButton(Icon icon, std::function<void()> action, QWidget* parent) : LabelledButton(parent), icon_(icon) {
    label_.setStyle(sora(14, 500, Palette::softText));
    label_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setAction(std::move(action));
    setFixedHeight(buttonHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PillButton::sizeHint() const {
    return {padding * 2 + iconSize + gap + static_cast<int>(std::ceil(label_.naturalWidth())), buttonHeight};
}

void PillButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintPill(painter, rect(),
              pressed()   ? Palette::raised
              : hovered() ? Palette::highlight
                          : Palette::panel,
              Palette::border);
    paintIcon(painter, QRectF(padding, (buttonHeight - iconSize) / 2.0, iconSize, iconSize), icon_, Palette::softText,
              iconSize);
    const qreal left = padding + iconSize + gap;
    label_.paint(painter, QRectF(left, 0, width() - left - padding + 1, buttonHeight));
}

} // namespace modern
