#include "RadioRow.h"

#include "Palette.h"
#include "TextStyles.h"

#include <QPainter>

#include <cmath>

namespace retro {

namespace {

constexpr int circle = 16;
constexpr int gap = 10;
constexpr int detailGap = 12;

} // namespace

RadioRow::RadioRow(std::function<void()> action, Kind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    label_.setStyle(pixel(16));
    label_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    detail_.setStyle(vt(22));
    detail_.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (kind_ == Kind::option) {
        setFixedHeight(32);
    }
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void RadioRow::setLabel(const QString& label) {
    if (label_.setText(label)) {
        setAccessibleName(label);
        updateGeometry();
        update();
    }
}

void RadioRow::setDetail(const QString& detail) {
    if (detail_.setText(detail)) {
        updateGeometry();
        update();
    }
}

void RadioRow::setSelected(bool selected) {
    setChecked(selected);
    if (kind_ == Kind::option && label_.setStyle(pixel(16, palette::ink, std::nullopt, selected ? 700 : 400))) {
        update();
    }
}

QSize RadioRow::sizeHint() const {
    const int detail = detail_.text().isEmpty() ? 0 : detailGap + static_cast<int>(std::ceil(detail_.naturalWidth()));
    const int width = circle + gap + static_cast<int>(std::ceil(label_.naturalWidth())) + detail;
    if (kind_ == Kind::option) {
        return {width, 32};
    }
    return {width, std::max(circle, static_cast<int>(std::ceil(label_.lineHeight()))) + 2 * 4};
}

void RadioRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (kind_ == Kind::option) {
        painter.fillRect(rect(), QColor::fromRgba(palette::paper));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF ring(0, (height() - circle) / 2, circle, circle);
    painter.setBrush(QColor::fromRgba(palette::ink));
    painter.drawEllipse(ring);
    painter.setBrush(QColor::fromRgba(palette::paper));
    painter.drawEllipse(ring.adjusted(2, 2, -2, -2));
    if (isChecked()) {
        painter.setBrush(QColor::fromRgba(palette::ink));
        painter.drawEllipse(ring.adjusted(5, 5, -5, -5));
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    qreal right = width();
    if (!detail_.text().isEmpty()) {
        const qreal detailWidth = std::min(detail_.naturalWidth(), right / 2);
        detail_.paint(painter, QRectF(right - detailWidth, 0, detailWidth, height()));
        right -= detailWidth + detailGap;
    }
    label_.paint(painter, QRectF(circle + gap, 0, std::max(0.0, right - circle - gap), height()));
}

} // namespace retro
