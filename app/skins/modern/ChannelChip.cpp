#include "skins/modern/ChannelChip.h"

#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"

#include <QPainter>

namespace modern {

namespace {

constexpr int border = 1;

} // namespace

ChannelChip::ChannelChip(int index, std::function<void()> mute, std::function<void()> solo, QWidget* parent)
    : QWidget(parent), index_(index), muteArea_(new Pressable(this)), soloArea_(new Pressable(this)) {
    setFixedSize(width, muteHeight + soloHeight + 2 * border);
    muteArea_->setGeometry(0, border, width, muteHeight);
    soloArea_->setGeometry(0, border + muteHeight, width, soloHeight);
    muteArea_->setAction(std::move(mute));
    soloArea_->setAction(std::move(solo));
    number_.setText(QString::number(index + 1));
    number_.setAlignment(Qt::AlignCenter);
    solo_.setText(QStringLiteral("S"));
    solo_.setAlignment(Qt::AlignCenter);
    setState(State{});
}

void ChannelChip::setState(const State& state) {
    if (state == state_ && state_.colour.isValid()) {
        return;
    }
    state_ = state;
    setAccessibleName(state.label + QStringLiteral(", ") + state.stateText);
    muteArea_->setTip(state.muteTip);
    muteArea_->setAccessibleName(state.muteTip);
    soloArea_->setTip(state.soloTip);
    soloArea_->setAccessibleName(state.soloTip);
    soloArea_->setSelected(state.soloed);
    number_.setStyle(state.audible ? mono(13, 600, Palette::text) : mono(13, 400, Palette::labelText));
    solo_.setStyle(sora(10, 700, state.soloed ? Palette::window : Palette::labelText));
    update();
}

void ChannelChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor colour = state_.colour.isValid() ? state_.colour : Palette::orange;
    const QColor edge = state_.soloed ? colour : state_.audible ? Palette::border : Palette::dimBorder;
    paintBox(painter, rect(), 10.0, state_.audible ? Palette::highlight : Palette::well, edge);

    const QRectF numberBox(0, border, width, muteHeight - 6);
    number_.paint(painter, numberBox.adjusted(0, 3, 0, 0));
    if (state_.muted) {
        const qreal ink = number_.naturalWidth();
        const qreal y = numberBox.center().y() + 2;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Palette::labelText, 1.5));
        painter.drawLine(QPointF(width / 2.0 - ink / 2.0 - 3, y), QPointF(width / 2.0 + ink / 2.0 + 3, y));
    }
    painter.fillRect(QRectF((width - 18) / 2.0, border + muteHeight - 5, 18, 3),
                     state_.audible ? colour : Palette::track);

    const QRectF soloBox(border, border + muteHeight, width - 2 * border, soloHeight);
    if (state_.soloed) {
        paintBox(painter, soloBox, 9.0, colour);
        painter.fillRect(soloBox.adjusted(0, 0, 0, -soloHeight / 2.0), colour);
    }
    solo_.paint(painter, soloBox);
}

} // namespace modern
