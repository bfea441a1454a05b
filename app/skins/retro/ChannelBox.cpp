#include "ChannelBox.h"

#include "DitherPainter.h"
#include "HoverTip.h"
#include "Palette.h"
#include "TextStyles.h"

#include <QMouseEvent>
#include <QPainter>

namespace retro {

ChannelBox::ChannelBox(int index, std::function<void()> tap, std::function<void()> solo, QWidget* parent)
    : QWidget(parent), tap_(std::move(tap)), solo_(std::move(solo)) {
    setFixedSize(38, boxHeight);
    setCursor(Qt::PointingHandCursor);
    number_.setText(QString::number(index + 1));
    number_.setStyle(vt(24));
    number_.setAlignment(Qt::AlignCenter);
    s_.setText(QStringLiteral("S"));
    s_.setStyle(silk(10));
    s_.setAlignment(Qt::AlignCenter);
    new HoverTip(this, 500, [this](QPoint at) { return tip(at); });
}

void ChannelBox::sync(const State& state, const QString& accessibleName, const QString& upperTip,
                      const QString& lowerTip) {
    upperTip_ = upperTip;
    lowerTip_ = lowerTip;
    if (this->accessibleName() != accessibleName) {
        setAccessibleName(accessibleName);
    }
    if (state_ != state) {
        state_ = state;
        update();
    }
}

const QString& ChannelBox::tip(QPoint at) const {
    return inUpper(at) ? upperTip_ : lowerTip_;
}

void ChannelBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor ink = QColor::fromRgba(palette::ink);
    const QColor paper = QColor::fromRgba(palette::paper);
    painter.fillRect(rect(), ink);
    const QRect top(2, 2, width() - 4, upper);
    const QRect bottom(2, 2 + upper + 2, width() - 4, lower);
    if (state_.audible) {
        painter.fillRect(top, paper);
        number_.setStyle(number_.style().withColor(ink));
    } else {
        painter.save();
        painter.translate(top.topLeft());
        DitherPainter().paint(painter, QSizeF(top.size()));
        painter.restore();
        const QSizeF size = number_.size(top.width());
        const QRectF plate(top.center().x() + 1 - size.width() / 2 - 3, top.center().y() + 1 - size.height() / 2,
                           size.width() + 6, size.height());
        painter.fillRect(plate.toAlignedRect(), paper);
        number_.setStyle(number_.style().withColor(QColor::fromRgba(palette::grey)));
    }
    number_.paint(painter, QRectF(top));
    painter.fillRect(bottom, state_.soloed ? ink : paper);
    s_.setStyle(s_.style().withColor(state_.soloed ? paper : ink));
    s_.paint(painter, QRectF(bottom));
}

void ChannelBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (inUpper(event->position().toPoint())) {
        tap_();
    } else {
        solo_();
    }
}

} // namespace retro
