#include "DialogButton.h"

#include "Palette.h"
#include "TextStyles.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace retro {

namespace {

// The primary ring: 3 pixels wide, 2 pixels outside the button's own frame.
constexpr int ring = 2 + 3;

void fillRounded(QPainter& painter, const QRectF& outer, qreal radius, qreal width, QRgb colour) {
    QPainterPath path;
    path.addRoundedRect(outer, radius, radius);
    QPainterPath inner;
    inner.addRoundedRect(outer.adjusted(width, width, -width, -width), std::max(0.0, radius - width),
                         std::max(0.0, radius - width));
    painter.fillPath(path.subtracted(inner), QColor::fromRgba(colour));
}

} // namespace

DialogButton::DialogButton(const QString& label, std::function<void()> action, bool primary, QWidget* parent)
    : QAbstractButton(parent), primary_(primary) {
    label_.setText(label);
    label_.setStyle(pixel(16));
    label_.setAlignment(Qt::AlignCenter);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    applyRing();
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
}

void DialogButton::setLabel(const QString& label) {
    if (label_.setText(label)) {
        setAccessibleName(label);
        updateGeometry();
        update();
    }
}

void DialogButton::setPrimary(bool primary) {
    if (primary == primary_) {
        return;
    }
    primary_ = primary;
    applyRing();
    updateGeometry();
    update();
}

void DialogButton::applyRing() {
    const int margin = primary_ ? ring : 0;
    setContentsMargins(margin, margin, margin, margin);
    setFixedHeight(32 + 2 * margin);
}

QSize DialogButton::sizeHint() const {
    const int margin = primary_ ? ring : 0;
    return {std::max(84, static_cast<int>(std::ceil(label_.naturalWidth())) + 32) + 2 * margin, 32 + 2 * margin};
}

void DialogButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF button = QRectF(contentsRect());
    if (primary_) {
        fillRounded(painter, QRectF(rect()), 13, 3, palette::ink);
    }
    QPainterPath body;
    body.addRoundedRect(button, 10, 10);
    painter.fillPath(body, QColor::fromRgba(palette::paper));
    fillRounded(painter, button, 10, 2, palette::ink);
    label_.paint(painter, button);
}

} // namespace retro
