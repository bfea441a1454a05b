#include "skins/modern/DialogButton.h"

#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"

#include <QPainter>

#include <cmath>

namespace modern {

DialogButton::DialogButton(Kind kind, std::function<void()> action, QWidget* parent)
    : LabelledButton(parent), kind_(kind) {
    switch (kind) {
    case Kind::danger:
        label_.setStyle(sora(14, 600, Palette::errorText));
        break;
    case Kind::primary:
        label_.setStyle(sora(14, 600, Palette::text));
        break;
    case Kind::plain:
        label_.setStyle(sora(14, 500, Palette::text));
        break;
    }
    label_.setAlignment(Qt::AlignCenter);
    setAction(std::move(action));
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize DialogButton::sizeHint() const {
    return {std::max(88, 40 + static_cast<int>(std::ceil(label_.naturalWidth()))), 40};
}

void DialogButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor fill = kind_ == Kind::danger ? Palette::errorBorder : kind_ == Kind::primary ? Palette::border : QColor();
    if (hovered() || pressed()) {
        fill = fill.isValid() ? fill.lighter(pressed() ? 130 : 115) : Palette::highlight;
    }
    if (fill.isValid()) {
        paintBox(painter, rect(), 12.0, fill);
    }
    label_.paint(painter, rect());
}

} // namespace modern
