#include "skins/modern/RadioOption.h"

#include "skins/modern/Palette.h"
#include "skins/modern/TextStyles.h"

#include <QPainter>

#include <cmath>

namespace modern {

namespace {

constexpr int ring = 18;
constexpr int gap = 12;

} // namespace

RadioOption::RadioOption(std::function<void()> action, bool detailAtEnd, QWidget* parent)
    : LabelledButton(parent), detailAtEnd_(detailAtEnd) {
    label_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    detail_.setStyle(mono(12));
    detail_.setAlignment((detailAtEnd ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    setAction(std::move(action));
    setOptionSelected(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RadioOption::setOptionSelected(bool selected) {
    label_.setStyle(sora(14, selected ? 600 : 400, selected ? Palette::text : Palette::softText));
    setSelected(selected);
    update();
}

void RadioOption::setDetail(const QString& detail) {
    if (detail_.setText(detail)) {
        updateGeometry();
        update();
    }
}

void RadioOption::setTrailing(QWidget* trailing) {
    trailing_ = trailing;
    trailing_->setParent(this);
    trailing_->show();
    updateGeometry();
}

int RadioOption::trailingWidth() const {
    return trailing_ != nullptr ? trailing_->sizeHint().width() + gap : 0;
}

QSize RadioOption::sizeHint() const {
    const bool twoLines = !detailAtEnd_ && !detail_.text().isEmpty();
    const int width = ring + gap + static_cast<int>(std::ceil(label_.naturalWidth())) + trailingWidth();
    return {width, twoLines ? 56 : 44};
}

void RadioOption::resizeEvent(QResizeEvent* event) {
    LabelledButton::resizeEvent(event);
    if (trailing_ != nullptr) {
        const QSize size = trailing_->sizeHint();
        trailing_->setGeometry(width() - size.width(), (height() - size.height()) / 2, size.width(), size.height());
    }
}

void RadioOption::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = selected();
    const QRectF circle(1, (height() - ring) / 2.0 + 1, ring - 2, ring - 2);
    painter.setPen(QPen(on ? Palette::orange : Palette::border, 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
    if (on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::orange);
        painter.drawEllipse(circle.center(), 4.5, 4.5);
    }
    const qreal left = ring + gap;
    const qreal right = width() - trailingWidth();
    if (detail_.text().isEmpty()) {
        label_.paint(painter, QRectF(left, 0, right - left, height()));
    } else if (detailAtEnd_) {
        const qreal detailWidth = std::min(detail_.naturalWidth() + 1, (right - left) / 2);
        label_.paint(painter, QRectF(left, 0, right - left - detailWidth - gap, height()));
        detail_.paint(painter, QRectF(right - detailWidth, 0, detailWidth, height()));
    } else {
        const qreal half = height() / 2.0;
        label_.paint(painter, QRectF(left, 4, right - left, half - 4));
        detail_.paint(painter, QRectF(left, half, right - left, half - 6));
    }
}

} // namespace modern
