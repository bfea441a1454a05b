#include "skins/modern/SmallButton.h"

#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"

#include <QPainter>

#include <cmath>

namespace modern {

namespace {

constexpr int buttonHeight = 36;
constexpr int padding = 14;
constexpr int iconSize = 18;
constexpr int gap = 8;

} // namespace

SmallButton::SmallButton(Icon icon, bool primary, std::function<void()> action, QWidget* parent)
    : LabelledButton(parent), icon_(icon), primary_(primary) {
    label_.setStyle(primary ? sora(13, 600, Palette::window) : sora(13, 500, Palette::softText));
    label_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setAction(std::move(action));
    setFixedHeight(buttonHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SmallButton::sizeHint() const {
    return {padding * 2 + iconSize + gap + static_cast<int>(std::ceil(label_.naturalWidth())), buttonHeight};
}

void SmallButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (primary_) {
        paintBox(painter, rect(), 12.0, accentGradient());
        if (pressed() || hovered()) {
            paintBox(painter, rect(), 12.0, QColor(255, 255, 255, pressed() ? 40 : 20));
        }
    } else {
        paintBox(painter, rect(), 12.0,
                 pressed()   ? Palette::border
                 : hovered() ? Palette::highlight
                             : Palette::raised,
                 Palette::border);
    }
    const QColor ink = primary_ ? Palette::window : Palette::softText;
    paintIcon(painter, QRectF(padding, (buttonHeight - iconSize) / 2.0, iconSize, iconSize), icon_, ink, iconSize);
    const qreal left = padding + iconSize + gap;
    label_.paint(painter, QRectF(left, 0, width() - left - padding + 1, buttonHeight));
}

} // namespace modern
