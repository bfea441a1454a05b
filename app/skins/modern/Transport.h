#pragma once

#include "skins/modern/FlatIconButton.h"
#include "skins/modern/RoundIconButton.h"
#include "skins/modern/SpanLine.h"
#include "skins/modern/VolumeSlider.h"

#include <QWidget>

class AppLocalizations;
class PlayerController;

namespace modern {

class MenuIconButton;
class SmallIconButton;

// The now-playing card's controls: the five transport buttons, the subsong box and the volume,
// spread over the width and wrapping when it is too narrow.
class Transport : public QWidget {
public:
    explicit Transport(PlayerController& controller, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);

    RoundIconButton* previous() const { return previous_; }
    RoundIconButton* back() const { return back_; }
    RoundIconButton* play() const { return play_; }
    RoundIconButton* forward() const { return forward_; }
    RoundIconButton* next() const { return next_; }
    FlatIconButton* previousSubsong() const { return previousSubsong_; }
    FlatIconButton* nextSubsong() const { return nextSubsong_; }
    SpanLine* subsong() const { return subsong_; }
    VolumeSlider* volume() const { return volume_; }
    MenuIconButton* playlistButton() const { return playlist_; }
    SmallIconButton* exportButton() const { return export_; }

private:
    PlayerController& controller_;
    RoundIconButton* previous_;
    RoundIconButton* back_;
    RoundIconButton* play_;
    RoundIconButton* forward_;
    RoundIconButton* next_;
    FlatIconButton* previousSubsong_;
    SpanLine* subsong_;
    FlatIconButton* nextSubsong_;
    MenuIconButton* playlist_;
    SmallIconButton* export_;
    VolumeSlider* volume_;
};

} // namespace modern
