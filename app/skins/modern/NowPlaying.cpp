#include "skins/modern/NowPlaying.h"

#include "player/PlayerController.h"
#include "skins/Sync.h"
#include "skins/modern/Glow.h"
#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace modern {

namespace {

constexpr int padding = 24;
constexpr qreal corner = 24.0;

} // namespace

NowPlaying::NowPlaying(PlayerController& controller, std::function<void()> showLibrary, QWidget* parent)
    : QWidget(parent), controller_(controller), empty_(new EmptyState(controller, std::move(showLibrary))),
      track_(new QWidget), heading_(new TrackHeading),
      progress_(new ProgressBar([this](double seconds) { controller_.seekTo(seconds); })),
      transport_(new Transport(controller)), channelGap_(new QWidget), channels_(new ChannelStrip(controller)) {
    auto* card = new QVBoxLayout(this);
    card->setContentsMargins(padding, padding, padding, padding);
    card->addWidget(empty_);
    card->addWidget(track_);
    auto* column = new QVBoxLayout(track_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(heading_);
    column->addSpacing(24);
    column->addWidget(progress_);
    column->addSpacing(20);
    column->addWidget(transport_);
    channelGap_->setFixedHeight(16);
    column->addWidget(channelGap_);
    column->addWidget(channels_);
    track_->hide();
}

void NowPlaying::sync(const AppLocalizations& texts) {
    const auto current = controller_.currentIndex();
    const bool hasEntry = current && *current >= 0 && *current < static_cast<int>(controller_.queue().size());
    syncVisible(empty_, !hasEntry);
    syncVisible(track_, hasEntry);
    if (!hasEntry) {
        empty_->sync(texts);
        return;
    }
    const auto& details = controller_.details();
    heading_->sync(texts, controller_.queue()[static_cast<std::size_t>(*current)], details);
    progress_->sync(controller_.status());
    transport_->sync(texts);
    const bool voices = details && !details->channels.isEmpty();
    syncVisible(channelGap_, voices);
    syncVisible(channels_, voices);
    if (voices) {
        channels_->sync(texts);
    }
}

void NowPlaying::paintCard(QPainter& painter, const QSize& size) {
    const QRectF area(QPointF(0, 0), QSizeF(size));
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), corner, corner);
    painter.fillPath(card, Palette::panel);
    painter.save();
    painter.setClipPath(card);
    Glow{Palette::violet, 480, 0.3}.paint(painter, QPointF(area.width() + 140 - 480, -200));
    Glow{Palette::orange, 460, 0.16}.paint(painter, QPointF(-160, area.height() + 240 - 460));
    painter.restore();
    painter.setPen(QPen(Palette::border, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(card);
}

void NowPlaying::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    if (card_.size() != size() * ratio || card_.devicePixelRatio() != ratio) {
        card_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        card_.setDevicePixelRatio(ratio);
        card_.fill(Qt::transparent);
        QPainter inner(&card_);
        paintCard(inner, size());
    }
    QPainter(this).drawImage(QPointF(0, 0), card_);
}

} // namespace modern
