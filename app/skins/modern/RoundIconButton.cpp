#include "skins/modern/RoundIconButton.h"

#include "skins/modern/Palette.h"

#include <QPainter>
#include <QRadialGradient>

namespace modern {

RoundIconButton::RoundIconButton(Icon icon, int diameter, bool accent, std::function<void()> action, QWidget* parent)
    : Pressable(parent), icon_(icon), diameter_(diameter), accent_(accent), room_(accent && diameter >= 60 ? 12 : 0) {
    setAction(std::move(action));
    setFixedSize(diameter + 2 * room_, diameter + 2 * room_);
}

void RoundIconButton::setIcon(Icon icon) {
    if (icon != icon_) {
        icon_ = icon;
        update();
    }
}

void RoundIconButton::setTooltip(const QString& tooltip) {
    if (tooltip != tip()) {
        setTip(tooltip);
        setAccessibleName(tooltip);
    }
}

QRectF RoundIconButton::circle() const {
    return {static_cast<qreal>(room_), static_cast<qreal>(room_), static_cast<qreal>(diameter_),
            static_cast<qreal>(diameter_)};
}

void RoundIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF round = circle();
    if (room_ > 0) {
        const QPointF centre = round.center() + QPointF(0, room_ * 0.6);
        const qreal radius = diameter_ / 2.0 + room_ * 0.9;
        QRadialGradient shadow(centre, radius);
        QColor pink = Palette::pink;
        pink.setAlphaF(0.4F);
        shadow.setColorAt(diameter_ / 2.0 / radius * 0.8, pink);
        pink.setAlphaF(0.0F);
        shadow.setColorAt(1.0, pink);
        painter.setBrush(shadow);
        painter.drawEllipse(centre, radius, radius);
    }
    if (accent_) {
        painter.setBrush(accentGradient());
        painter.drawEllipse(round);
        if (hovered() || pressed()) {
            painter.setBrush(QColor(255, 255, 255, pressed() ? 40 : 20));
            painter.drawEllipse(round);
        }
        paintIcon(painter, round, icon_, Palette::window, diameter_ / 2.0);
        return;
    }
    painter.setBrush(pressed() ? Palette::border : hovered() ? Palette::raised : Palette::highlight);
    painter.drawEllipse(round);
    paintIcon(painter, round, icon_, Palette::text, 24);
}

} // namespace modern
