#include "HelloBody.h"

#include "DitherPainter.h"
#include "Icons.h"
#include "MascotPainter.h"
#include "PainterView.h"
#include "Palette.h"
#include "PixelIconPainter.h"
#include "TextStyles.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace retro {

namespace {

constexpr int bubblePadding = 10;
constexpr int border = 2;
constexpr int tail = 16;

} // namespace

HelloBody::Band HelloBody::band(int height) {
    if (height >= 220) {
        return {16, 12, 6, 96};
    }
    if (height >= 110) {
        return {10, 6, 2, 40};
    }
    return {10, 0, 0, 64};
}

HelloBody::HelloBody(QWidget* parent)
    : QWidget(parent), mascot_(new PainterView(std::make_unique<MascotPainter>(), this)) {
    text_.setStyle(pixel(16, palette::ink, 1.35));
    text_.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void HelloBody::setText(const QString& text) {
    if (text_.setText(text)) {
        mascot_->setToolTip(text);
        mascot_->setAccessibleName(text);
        place();
        update();
    }
}

QStringList HelloBody::bubbleLines() const {
    if (bubble_.isEmpty()) {
        return {};
    }
    return text_.lines(bubble_.width() - 2 * (border + bubblePadding));
}

void HelloBody::resizeEvent(QResizeEvent*) {
    place();
}

void HelloBody::place() {
    const Band b = band(height());
    const int inner = std::max(0, width() - 2 * b.margin);
    bubble_ = QRect();
    int stack = b.mascot;
    int bubbleHeight = 0;
    if (b.maxLines > 0) {
        // The bubble gives up lines before the mascot gives up room.
        const int chrome = 2 * (border + bubblePadding);
        const int room = height() - 2 * b.margin - tail - b.tailGap - b.mascot - chrome;
        const int fit = std::max(1, static_cast<int>(std::floor(room / text_.lineHeight())));
        text_.setMaxLines(std::min(b.maxLines, fit));
        bubbleHeight = static_cast<int>(std::ceil(text_.size(inner - chrome).height())) + chrome;
        stack += bubbleHeight + tail + b.tailGap;
    }
    int y = (height() - stack) / 2;
    if (b.maxLines > 0) {
        bubble_ = QRect(b.margin, y, inner, bubbleHeight);
        tail_ = QRect(width() / 2 - tail / 2, y + bubbleHeight - 2, tail, tail);
        y += bubbleHeight + tail + b.tailGap;
    }
    mascot_->setGeometry((width() - b.mascot) / 2, y, b.mascot, b.mascot);
}

void HelloBody::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DitherPainter().paint(painter, QSizeF(size()));
    if (bubble_.isEmpty()) {
        return;
    }
    painter.fillRect(bubble_, QColor::fromRgba(palette::ink));
    painter.fillRect(bubble_.adjusted(border, border, -border, -border), QColor::fromRgba(palette::paper));
    const int pad = border + bubblePadding;
    text_.paint(painter, QRectF(bubble_.adjusted(pad, pad, -pad, -pad)));
    painter.translate(tail_.topLeft());
    PixelIconPainter(icons::bubbleTail.cells, palette::ink, icons::bubbleTail.grid)
        .paint(painter, QSizeF(tail_.size()));
}

} // namespace retro
