#include "TitleBar.h"

#include "Palette.h"
#include "StripesPainter.h"
#include "TextStyles.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace retro {

namespace {

constexpr int line = 2;
constexpr int platePadding = 8;
constexpr int plateHeight = 22;

} // namespace

TitleBar::TitleBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(barHeight);
    title_.setStyle(pixel(17, palette::ink, 1.15, 600));
    title_.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

void TitleBar::setTitle(const QString& title) {
    if (title_.setText(title)) {
        setAccessibleName(title);
        update();
    }
}

void TitleBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int stripes = barHeight - line;
    StripesPainter().paint(painter, QSizeF(width(), stripes));
    painter.fillRect(0, stripes, width(), line, QColor::fromRgba(palette::ink));

    const QColor paper = QColor::fromRgba(palette::paper);
    const QColor ink = QColor::fromRgba(palette::ink);
    const QRect close(10, (stripes - 18) / 2, 22, 18);
    painter.fillRect(close, paper);
    const QRect inner = close.adjusted(3, 3, -3, -3);
    painter.fillRect(inner, ink);
    painter.fillRect(inner.adjusted(2, 2, -2, -2), paper);

    // The plate keeps clear of the close box on both sides so that the title stays centred.
    const int room = std::max(0, width() - 2 * (close.right() + 1 + 6));
    const int textWidth = std::min(static_cast<int>(std::ceil(title_.naturalWidth())), room - 2 * platePadding);
    if (textWidth <= 0) {
        return;
    }
    const QRect plate((width() - textWidth) / 2 - platePadding, (stripes - plateHeight) / 2,
                      textWidth + 2 * platePadding, plateHeight);
    painter.fillRect(plate, paper);
    title_.paint(painter, QRectF(plate.adjusted(platePadding, 0, -platePadding, 0)));
}

} // namespace retro
