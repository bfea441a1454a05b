#include "skins/modern/NavItem.h"

#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"

#include <QPainter>

namespace modern {

namespace {

constexpr int padding = 14;
constexpr int iconSize = 20;
constexpr int gap = 12;

} // namespace

NavItem::NavItem(Icon icon, std::function<void()> action, QWidget* parent) : LabelledButton(parent), icon_(icon) {
    label_.setStyle(sora(14, 400, Palette::softText));
    label_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setAction(std::move(action));
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setSelected(false);
}

void NavItem::setNavSelected(bool selected) {
    label_.setStyle(selected ? sora(14, 600, Palette::text) : sora(14, 400, Palette::softText));
    setSelected(selected);
}

void NavItem::setTrailing(QWidget* trailing) {
    if (trailing == trailing_) {
        placeTrailing();
        update();
        return;
    }
    delete trailing_;
    trailing_ = trailing;
    if (trailing_ != nullptr) {
        trailing_->setParent(this);
        trailing_->show();
        placeTrailing();
    }
    update();
}

void NavItem::placeTrailing() {
    if (trailing_ != nullptr) {
        const QSize size = trailing_->sizeHint();
        trailing_->setGeometry(width() - padding - size.width(), (height() - size.height()) / 2, size.width(),
                               size.height());
    }
}

void NavItem::resizeEvent(QResizeEvent* event) {
    Pressable::resizeEvent(event);
    placeTrailing();
}

void NavItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (selected() || hovered()) {
        paintBox(painter, rect(), 14.0, selected() ? Palette::highlight : Palette::panel);
    }
    paintIcon(painter, QRectF(padding, (height() - iconSize) / 2.0, iconSize, iconSize), icon_,
              selected() ? Palette::orange : Palette::softText, iconSize);
    const qreal left = padding + iconSize + gap;
    const qreal right = trailing_ != nullptr ? trailing_->geometry().left() - 8 : width() - padding;
    label_.paint(painter, QRectF(left, 0, right - left, height()));
}

} // namespace modern
