#include "skins/modern/DropOverlay.h"

#include "l10n/AppLocalizations.h"
#include "skins/IconFont.h"
#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"

#include <QPainter>

namespace modern {

namespace {

constexpr int margin = 24;
constexpr int iconSize = 64;

} // namespace

DropOverlay::DropOverlay(QWidget* parent) : QWidget(parent) {
    title_.setStyle(sora(30, 700));
    title_.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    hint_.setStyle(sora(15, 400, Palette::mutedText));
    hint_.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    hint_.setMaxLines(0);
}

void DropOverlay::sync(const AppLocalizations& texts) {
    if (title_.setText(texts.dropTitle()) | hint_.setText(texts.dropHint())) {
        update();
    }
}

void DropOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor veil = Palette::window;
    veil.setAlphaF(0.85F);
    painter.fillRect(rect(), veil);
    QColor wash = Palette::orange;
    wash.setAlphaF(0.06F);
    const QRectF frame = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
    paintBox(painter, frame, 28.0, wash, Palette::orange, 2.0);

    const qreal hintHeight = hint_.size(frame.width() - 48).height();
    const qreal total = iconSize + 12 + title_.lineHeight() + 8 + hintHeight;
    qreal y = frame.center().y() - total / 2.0;
    painter.save();
    painter.setFont(iconFont(iconSize));
    QLinearGradient accent(frame.center().x() - iconSize / 2.0, y, frame.center().x() + iconSize / 2.0, y + iconSize);
    accent.setColorAt(0.0, Palette::orange);
    accent.setColorAt(0.5, Palette::pink);
    accent.setColorAt(1.0, Palette::violet);
    painter.setPen(QPen(QBrush(accent), 1.0));
    painter.drawText(QRectF(frame.left(), y, frame.width(), iconSize), Qt::AlignCenter,
                     QString(QChar(static_cast<char16_t>(Icon::download))));
    painter.restore();
    y += iconSize + 12;
    title_.paint(painter, QRectF(frame.left() + 24, y, frame.width() - 48, title_.lineHeight()));
    y += title_.lineHeight() + 8;
    hint_.paint(painter, QRectF(frame.left() + 24, y, frame.width() - 48, hintHeight));
}

} // namespace modern
