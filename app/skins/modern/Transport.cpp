#include "skins/modern/Transport.h"

#include "l10n/AppLocalizations.h"
#include "player/PlayerController.h"
#include "skins/Sync.h"
#include "skins/modern/Box.h"
#include "skins/modern/ExportDialog.h"
#include "skins/modern/ListActions.h"
#include "skins/modern/MenuIconButton.h"
#include "skins/modern/Palette.h"
#include "skins/modern/TextStyles.h"
#include "skins/modern/Theme.h"
#include "skins/modern/WrapLayout.h"

#include <QHBoxLayout>
#include <QLabel>

#include <cmath>

namespace modern {

Transport::Transport(PlayerController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller),
      previous_(new RoundIconButton(Icon::skipPrevious, 48, false, [this] { controller_.previous(); })),
      back_(new RoundIconButton(Icon::replay10, 48, false, [this] { controller_.seekBy(-10.0); })),
      play_(new RoundIconButton(Icon::play, 68, true, [this] { controller_.togglePause(); })),
      forward_(new RoundIconButton(Icon::forward10, 48, false, [this] { controller_.seekBy(10.0); })),
      next_(new RoundIconButton(Icon::skipNext, 48, false, [this] { controller_.next(); })),
      previousSubsong_(new FlatIconButton(Icon::chevronLeft,
                                          [this] { controller_.selectSubsong(controller_.status().subsong - 1); })),
      subsong_(new SpanLine),
      nextSubsong_(new FlatIconButton(Icon::chevronRight,
                                      [this] { controller_.selectSubsong(controller_.status().subsong + 1); })),
      playlist_(new MenuIconButton(
          Icon::playlistAdd, 44, [this] { return playlistMenuItems(this, controller_, playingTracks(controller_)); })),
      export_(new SmallIconButton(Icon::download, 44, [this] { showExport(this, controller_); })),
      volume_(new VolumeSlider([this](double value) { controller_.setVolume(value); })) {
    auto* groups = new WrapLayout(20, 12, true, this);

    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(10);
    for (QWidget* button :
         {static_cast<QWidget*>(previous_), static_cast<QWidget*>(back_), static_cast<QWidget*>(play_),
          static_cast<QWidget*>(forward_), static_cast<QWidget*>(next_)}) {
        buttonRow->addWidget(button, 0, Qt::AlignVCenter);
    }
    groups->addWidget(buttons);

    auto* subsongBox = new Box(Palette::raised, Palette::border, 14.0);
    auto* subsongRow = new QHBoxLayout(subsongBox);
    subsongRow->setContentsMargins(2, 0, 2, 0);
    subsongRow->setSpacing(0);
    subsongRow->addWidget(previousSubsong_);
    subsongRow->addWidget(subsong_);
    subsongRow->addWidget(nextSubsong_);
    subsongRow->addWidget(playlist_);
    subsongRow->addWidget(export_);
    groups->addWidget(subsongBox);

    auto* volumeBox = new QWidget;
    volumeBox->setFixedWidth(220);
    auto* volumeRow = new QHBoxLayout(volumeBox);
    volumeRow->setContentsMargins(0, 0, 0, 0);
    volumeRow->setSpacing(10);
    volumeRow->addWidget(iconLabel(Icon::volume, Palette::mutedText));
    volumeRow->addWidget(volume_, 1);
    groups->addWidget(volumeBox);
}

void Transport::sync(const AppLocalizations& texts) {
    const CoreStatus& status = controller_.status();
    const bool playing = status.state == PlaybackState::playing;
    previous_->setTooltip(texts.previousTrack());
    back_->setTooltip(texts.back10Seconds());
    play_->setTooltip(playing ? texts.pause() : texts.play());
    play_->setIcon(playing ? Icon::pause : Icon::play);
    forward_->setTooltip(texts.forward10Seconds());
    next_->setTooltip(texts.nextTrack());
    previousSubsong_->setTooltip(texts.previousSubsong());
    nextSubsong_->setTooltip(texts.nextSubsong());
    subsong_->setSpans(subsongSpans(texts, status.subsong + 1, std::max(status.subsongCount, 1),
                                    sora(13, 400, Palette::softText), sora(13, 600, Palette::softText)));
    syncVisible(playlist_, controller_.store() != nullptr);
    playlist_->setTooltip(status.subsongCount < 2 ? texts.addToPlaylist() : texts.addSubsongToPlaylist());
    export_->setTooltip(texts.exportTooltip());
    volume_->setValue(controller_.volume());
    syncAccessibleName(volume_, texts.volume());
    volume_->setValueText(texts.volumePercent(std::lround(controller_.volume() * 100.0)));
}

} // namespace modern
