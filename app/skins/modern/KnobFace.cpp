#include "skins/modern/KnobFace.h"

#include "skins/modern/Palette.h"
#include "skins/modern/TextStyles.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace modern {

namespace {

constexpr qreal leastScale = 0.3;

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
    // The percentage and the character stay on the inner knob's face, inside the dot's path: a small
    // knob draws them smaller, and one too small for them to be read draws none.
    const qreal lines = percent_.lineHeight() + caption_.lineHeight();
    const qreal widest = std::max(percent_.naturalWidth(), caption_.naturalWidth());
    const qreal room = KnobPainter::clearRadius(QSizeF(size()) - QSizeF(2 * bleed, 2 * bleed));
    const qreal scale = std::min(1.0, room / std::hypot(widest / 2.0, lines / 2.0));
    if (scale < leastScale) {
        return;
    }
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);
    const qreal across = width() / scale;
    percent_.paint(painter, QRectF(-across / 2.0, -lines / 2.0, across, percent_.lineHeight()));
    caption_.paint(painter, QRectF(-across / 2.0, -lines / 2.0 + percent_.lineHeight(), across, caption_.lineHeight()));
}

} // namespace modern
