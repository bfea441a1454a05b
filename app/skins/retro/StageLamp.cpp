#include "StageLamp.h"

#include "Palette.h"
#include "TextStyles.h"

#include <QPainter>

namespace retro {

StageLamp::StageLamp(QRgb colour, QWidget* parent) : QWidget(parent), colour_(colour) {
    setFixedHeight(22);
    setMinimumWidth(24);
    label_.setStyle(silk(10));
    label_.setAlignment(Qt::AlignCenter);
}

void StageLamp::sync(const QString& label, double level, const QString& tooltip) {
    bool changed = label_.setText(label);
    if (level != level_) {
        level_ = level;
        changed = true;
    }
    if (toolTip() != tooltip) {
        setToolTip(tooltip);
        setAccessibleName(tooltip);
    }
    if (changed) {
        update();
    }
}

void StageLamp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(palette::ink));
    const QRectF inner = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.fillRect(inner, QColor::fromRgba(palette::paper));
    if (level_ > 0) {
        painter.fillRect(QRectF(inner.x(), inner.y(), level_ * inner.width(), inner.height()),
                         QColor::fromRgba(colour_));
    }
    label_.setStyle(label_.style().withColor(QColor::fromRgba(level_ > 0 ? palette::ink : palette::grey)));
    label_.paint(painter, QRectF(rect()));
}

} // namespace retro
