#include "skins/modern/KnobFace.h"

#include "skins/modern/Palette.h"
#include "skins/modern/TextStyles.h"

#include <QPainter>

namespace modern {

namespace {

TextStyle percentStyle(bool dim) {
    TextStyle style = sora(28, 700, dim ? Palette::mutedText : Palette::text);
    style.height = 1.1;
    return style;
}

} // namespace

KnobFace::KnobFace(QWidget* parent) : QWidget(parent) {
    percent_.setStyle(percentStyle(false));
    percent_.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    caption_.setStyle(sora(12, 500, Palette::mutedText));
    caption_.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void KnobFace::setState(const KnobPainter& knob, const QString& percent, const QString& caption) {
    bool changed = false;
    if (!(knob == knob_)) {
        knob_ = knob;
        painted_ = QImage();
        changed = true;
    }
    changed = percent_.setStyle(percentStyle(knob.dim)) || changed;
    changed = percent_.setText(percent) || changed;
    changed = caption_.setText(caption) || changed;
    if (changed) {
        update();
    }
}

void KnobFace::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    painted_ = QImage();
}

void KnobFace::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (painted_.isNull() && !size().isEmpty()) {
        const qreal ratio = devicePixelRatioF();
        painted_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        painted_.setDevicePixelRatio(ratio);
        painted_.fill(Qt::transparent);
        QPainter inner(&painted_);
        inner.translate(bleed, bleed);
        knob_.paint(inner, QSizeF(size()) - QSizeF(2 * bleed, 2 * bleed));
    }
    painter.drawImage(QPointF(0, 0), painted_);
    const qreal lines = percent_.lineHeight() + caption_.lineHeight();
    const qreal top = (height() - lines) / 2.0;
    percent_.paint(painter, QRectF(0, top, width(), percent_.lineHeight()));
    caption_.paint(painter, QRectF(0, top + percent_.lineHeight(), width(), caption_.lineHeight()));
}

} // namespace modern
