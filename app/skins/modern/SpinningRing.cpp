#include "skins/modern/SpinningRing.h"

#include "skins/modern/Palette.h"

#include <QPainter>

namespace modern {

SpinningRing::SpinningRing(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    turn_.setStartValue(0.0);
    turn_.setEndValue(360.0);
    turn_.setDuration(1000);
    turn_.setLoopCount(-1);
    connect(&turn_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void SpinningRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    turn_.start();
}

// A hidden ring costs nothing.
void SpinningRing::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    turn_.stop();
}

void SpinningRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = 2.0;
    const QRectF ring = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    QPen pen(Palette::orange, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt's angles run counter-clockwise in sixteenths of a degree.
    const int start = static_cast<int>(-turn_.currentValue().toDouble() * 16.0);
    painter.drawArc(ring, start, -270 * 16);
}

} // namespace modern
