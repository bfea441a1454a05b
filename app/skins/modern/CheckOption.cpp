#include "skins/modern/CheckOption.h"

#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace modern {

namespace {

constexpr int box = 18;
constexpr int gap = 12;
constexpr int rowHeight = 36;

} // namespace

CheckOption::CheckOption(std::function<void()> action, QWidget* parent) : LabelledButton(parent) {
    label_.setStyle(sora(14, 400, Palette::softText));
    label_.setMaxLines(0);
    label_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setAction(std::move(action));
    setSelected(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CheckOption::setChecked(bool checked) {
    checked_ = checked;
    label_.setStyle(sora(14, 400, checked ? Palette::text : Palette::softText));
    // Read as a checkable button: selected while checked.
    setSelected(checked);
}

QSize CheckOption::sizeHint() const {
    const int width = box + gap + static_cast<int>(std::ceil(label_.naturalWidth()));
    return {width, heightForWidth(width)};
}

int CheckOption::heightForWidth(int width) const {
    const qreal text = label_.size(std::max(1, width - box - gap)).height();
    return std::max(rowHeight, static_cast<int>(std::ceil(text)) + 8);
}

void CheckOption::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF square(0, (height() - box) / 2.0, box, box);
    if (checked_) {
        paintBox(painter, square, 5.0, Palette::orange, Palette::orange);
        QPainterPath mark;
        mark.moveTo(square.left() + 4.5, square.center().y());
        mark.lineTo(square.left() + 7.5, square.bottom() - 5);
        mark.lineTo(square.right() - 4, square.top() + 5);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Palette::window, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(mark);
    } else {
        paintBox(painter, square, 5.0, Qt::NoBrush, Palette::border, 2.0);
    }
    label_.paint(painter, QRectF(box + gap, 0, width() - box - gap, height()));
}

} // namespace modern
