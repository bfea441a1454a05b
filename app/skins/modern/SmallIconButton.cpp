#include "skins/modern/SmallIconButton.h"

#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"

#include <QPainter>

namespace modern {

SmallIconButton::SmallIconButton(Icon icon, int size, std::function<void()> action, QWidget* parent)
    : Pressable(parent), icon_(icon), size_(size) {
    setAction(std::move(action));
    setFixedSize(size, size);
}

void SmallIconButton::setTooltip(const QString& tooltip) {
    if (tooltip != tip()) {
        setTip(tooltip);
        setAccessibleName(tooltip);
    }
}

void SmallIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (hovered() || pressed()) {
        paintBox(painter, rect(), 10.0, pressed() ? Palette::border : Palette::highlight);
    }
    paintIcon(painter, rect(), icon_, inert() ? Palette::track : Palette::mutedText, 20);
}

} // namespace modern
