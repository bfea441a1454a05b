#include "PopUpMenu.h"

#include "Icons.h"
#include "Menu.h"
#include "Palette.h"
#include "PixelIconPainter.h"
#include "TextStyles.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace retro {

namespace {

constexpr int shadow = 2;
constexpr int padding = 10;
constexpr int arrow = 16;
constexpr int labelWidth = 180;

} // namespace

PopUpMenu::PopUpMenu(Entries entries, QWidget* parent) : QAbstractButton(parent), entries_(std::move(entries)) {
    setFixedHeight(32 + shadow);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    label_.setStyle(pixel(15));
    label_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(this, &QAbstractButton::clicked, this, [this] { toggle(); });
}

void PopUpMenu::setLabel(const QString& label) {
    if (label_.setText(label)) {
        setAccessibleName(label);
        updateGeometry();
        update();
    }
}

QSize PopUpMenu::sizeHint() const {
    const int text = std::min(labelWidth, static_cast<int>(std::ceil(label_.naturalWidth())));
    return {padding + text + 6 + arrow + padding + 4 + shadow, 32 + shadow};
}

void PopUpMenu::toggle() {
    toggleMenu(menu_, this, entries_);
}

void PopUpMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect box = rect().adjusted(0, 0, -shadow, -shadow);
    painter.fillRect(box.translated(shadow, shadow), QColor::fromRgba(palette::ink));
    painter.fillRect(box, QColor::fromRgba(palette::ink));
    painter.fillRect(box.adjusted(2, 2, -2, -2), QColor::fromRgba(palette::paper));
    const int textWidth = std::max(0, std::min(labelWidth, box.width() - 2 * padding - 6 - arrow - 4));
    label_.paint(painter, QRectF(2 + padding, 0, textWidth, box.height()));
    painter.translate(box.right() + 1 - 2 - padding - arrow, (box.height() - arrow) / 2);
    PixelIconPainter(icons::menuDown.cells, palette::ink, icons::menuDown.grid).paint(painter, QSizeF(arrow, arrow));
}

} // namespace retro
