#include "skins/modern/Panel.h"

#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"

#include <QPainter>

namespace modern {

Panel::Panel(int padding, QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(padding, padding, padding, padding);
    column_->setSpacing(0);
}

void Panel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBox(painter, rect(), 24.0, Palette::panel, Palette::border);
}

} // namespace modern
