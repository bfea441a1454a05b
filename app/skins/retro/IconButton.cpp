#include "IconButton.h"

#include "Palette.h"
#include "PixelIconPainter.h"

#include <QPainter>

namespace retro {

namespace {

constexpr int iconPixels = 16;

} // namespace

IconButton::IconButton(const PixelIconShape& icon, int boxSize, bool inverted, QWidget* parent)
    : ActionButton(parent), icon_(icon), inverted_(inverted) {
    setFixedSize(boxSize, boxSize);
    setAttribute(Qt::WA_Hover);
}

void IconButton::setLabel(const QString& label) {
    if (toolTip() != label) {
        setToolTip(label);
        setAccessibleName(label);
    }
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool swapped = isEnabled() && underMouse();
    const bool inkGround = inverted_ != swapped;
    painter.fillRect(rect(), QColor::fromRgba(inkGround ? palette::ink : palette::paper));
    const QRgb colour = !isEnabled() ? palette::grey : inkGround ? palette::paper : palette::ink;
    painter.translate((width() - iconPixels) / 2, (height() - iconPixels) / 2);
    PixelIconPainter(icon_.cells, colour, icon_.grid).paint(painter, QSizeF(iconPixels, iconPixels));
}

} // namespace retro
