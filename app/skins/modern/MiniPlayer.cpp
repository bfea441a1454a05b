#include "skins/modern/MiniPlayer.h"

#include "l10n/AppLocalizations.h"
#include "player/PlayerController.h"
#include "skins/Sync.h"
#include "skins/modern/Fraction.h"
#include "skins/modern/ListActions.h"
#include "skins/modern/MenuIconButton.h"
#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"
#include "skins/modern/TrackTexts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace modern {

namespace {

constexpr int padding = 14;
constexpr int lineHeight = 3;

} // namespace

MiniPlayer::MiniPlayer(PlayerController& controller, std::function<void()> open, QWidget* parent)
    : Panel(padding, parent), controller_(controller), openArea_(new Pressable), tile_(new InitialsTile(44, 15, false)),
      title_(new TextView(sora(15, 600))), sub_(new TextView(sora(12, 400, Palette::mutedText))),
      times_(new TextView(mono(12))),
      previous_(new SmallIconButton(Icon::skipPrevious, 36, [this] { controller_.previous(); })),
      play_(new RoundIconButton(Icon::play, 44, true, [this] { controller_.togglePause(); })),
      next_(new SmallIconButton(Icon::skipNext, 36, [this] { controller_.next(); })),
      playlist_(new MenuIconButton(
          Icon::playlistAdd, 36, [this] { return playlistMenuItems(this, controller_, playingTracks(controller_)); })) {
    openArea_->setAction(std::move(open));
    auto* area = new QHBoxLayout(openArea_);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(12);
    area->addWidget(tile_);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addStretch(1);
    lines->addWidget(title_);
    lines->addWidget(sub_);
    lines->addStretch(1);
    area->addLayout(lines, 1);
    // The texts and the tile belong to the tap area.
    for (QWidget* part : {static_cast<QWidget*>(title_), static_cast<QWidget*>(sub_)}) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(openArea_, 1);
    row->addWidget(times_);
    row->addWidget(previous_);
    row->addWidget(play_);
    row->addWidget(next_);
    row->addWidget(playlist_);
    column()->addLayout(row);
    column()->addSpacing(10 + lineHeight);
}

void MiniPlayer::sync(const AppLocalizations& texts) {
    const CoreStatus& status = controller_.status();
    const auto current = controller_.currentIndex();
    const bool hasEntry = current && *current >= 0 && *current < static_cast<int>(controller_.queue().size());
    syncVisible(playlist_, controller_.store() != nullptr && hasEntry);
    playlist_->setTooltip(texts.addPlayingToPlaylist());
    openArea_->setTip(texts.goToNowPlaying(), 600);
    openArea_->setAccessibleName(texts.goToNowPlaying());
    if (!hasEntry) {
        tile_->setInitials(std::nullopt);
        title_->setText(texts.nothingPlaying());
        sub_->setText(texts.chooseFromLibrary());
    } else {
        const Track& entry = controller_.queue()[static_cast<std::size_t>(*current)];
        const auto& details = controller_.details();
        const TrackTexts track = TrackTexts::of(entry, details);
        tile_->setInitials(track.initials());
        title_->setText(track.title);
        QStringList sub = track.subLine();
        if (status.subsongCount >= 2) {
            sub.append(texts.subsongOfLower(QString::number(status.subsongCount), QString::number(status.subsong + 1)));
        }
        sub_->setText(sub.join(QStringLiteral(" \u00b7 ")));
    }
    syncVisible(sub_, !sub_->text().isEmpty());
    times_->setText(formatTime(status.position) + QStringLiteral(" / ") + formatTime(knownDuration(status)));
    previous_->setTooltip(texts.previousTrack());
    next_->setTooltip(texts.nextTrack());
    const bool playing = status.state == PlaybackState::playing;
    play_->setIcon(playing ? Icon::pause : Icon::play);
    play_->setTooltip(playing ? texts.pause() : texts.play());
    const auto fraction = playedFraction(status);
    if (fraction != fraction_) {
        fraction_ = fraction;
        update(QRect(padding, height() - padding - lineHeight, width() - 2 * padding, lineHeight));
    }
}

void MiniPlayer::paintEvent(QPaintEvent* event) {
    Panel::paintEvent(event);
    QPainter painter(this);
    const QRectF line(padding, height() - padding - lineHeight, width() - 2 * padding, lineHeight);
    paintBox(painter, line, 1.5, Palette::track);
    if (fraction_) {
        paintBox(painter, QRectF(line.topLeft(), QSizeF(line.width() * *fraction_, lineHeight)), 1.5, accentGradient());
    }
}

} // namespace modern
