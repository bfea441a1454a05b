#include "skins/modern/FlatIconButton.h"

#include "skins/modern/Palette.h"

#include <QPainter>

namespace modern {

FlatIconButton::FlatIconButton(Icon icon, std::function<void()> action, QWidget* parent)
    : Pressable(parent), icon_(icon) {
    setAction(std::move(action));
    setFixedSize(44, 44);
}

void FlatIconButton::setTooltip(const QString& tooltip) {
    if (tooltip != tip()) {
        setTip(tooltip);
        setAccessibleName(tooltip);
    }
}

void FlatIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintIcon(painter, rect(), icon_, hovered() || pressed() ? Palette::text : Palette::mutedText, 22);
}

} // namespace modern
