#include "RuledRow.h"

#include "Palette.h"

#include <QHBoxLayout>
#include <QPainter>

namespace retro {

RuledRow::RuledRow(QRgb ground, QWidget* parent) : QWidget(parent), ground_(ground), row_(new QHBoxLayout(this)) {
    row_->setContentsMargins(12, 8, 12, 8 + line);
    row_->setSpacing(0);
}

void RuledRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(ground_));
    painter.fillRect(QRect(0, height() - line, width(), line), QColor::fromRgba(palette::ink));
}

} // namespace retro
