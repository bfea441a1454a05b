#include "skins/modern/StageRow.h"

#include "skins/modern/Blur.h"
#include "skins/modern/Palette.h"
#include "skins/modern/TextStyles.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace modern {

namespace {

// Room around the lamp for its glow.
constexpr qreal glowRoom = 8.0;
constexpr qreal gap = 6.0;
constexpr qreal rowHeight = 26.0;

} // namespace

StageRow::StageRow(const QColor& colour) : colour_(colour) {
    name_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    sync(QString(), 0.0);
}

bool StageRow::sync(const QString& name, double level) {
    bool changed = name_.setText(name);
    if (level != level_) {
        level_ = level;
        name_.setStyle(
            sora(13, 500, level > 0.0 ? blend(Palette::mutedText, Palette::text, level) : Palette::labelText));
        changed = true;
    }
    return changed;
}

QColor StageRow::lampColour() const {
    return level_ > 0.0 ? blend(Palette::track, colour_, 0.35 + 0.65 * level_) : Palette::track;
}

QSizeF StageRow::size() const {
    return {2 * glowRoom + lampSize + gap + name_.naturalWidth(), std::max(rowHeight, name_.lineHeight())};
}

QPointF StageRow::lampCentre() const {
    return {glowRoom + lampSize / 2.0, size().height() / 2.0};
}

void StageRow::paint(QPainter& painter, const QPointF& topLeft) const {
    const QPointF centre = topLeft + lampCentre();
    if (level_ > 0.0) {
        QPainterPath glow;
        glow.addEllipse(centre, lampSize / 2.0 + 2.0, lampSize / 2.0 + 2.0);
        paintBlurred(painter, glow, Qt::NoPen, colour_, 4.0, 0.6 * level_);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(lampColour());
    painter.drawEllipse(centre, lampSize / 2.0, lampSize / 2.0);
    painter.restore();
    const qreal left = 2 * glowRoom + lampSize + gap;
    name_.paint(painter, QRectF(topLeft + QPointF(left, 0), QSizeF(name_.naturalWidth() + 1, size().height())));
}

} // namespace modern
