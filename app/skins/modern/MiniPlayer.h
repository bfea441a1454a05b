#pragma once

#include "skins/TextView.h"
#include "skins/modern/InitialsTile.h"
#include "skins/modern/Panel.h"
#include "skins/modern/Pressable.h"
#include "skins/modern/RoundIconButton.h"
#include "skins/modern/SmallIconButton.h"

#include <functional>

class AppLocalizations;
class PlayerController;

namespace modern {

class MenuIconButton;

// The compact player bar above the library and playlist pages: what plays (a tap goes to the
// now-playing page), the times, previous, play or pause and next, and a thin progress line.
class MiniPlayer : public Panel {
public:
    MiniPlayer(PlayerController& controller, std::function<void()> open, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);

    Pressable* openArea() const { return openArea_; }
    InitialsTile* tile() const { return tile_; }
    const QString& title() const { return title_->text(); }
    const QString& subLine() const { return sub_->text(); }
    const QString& times() const { return times_->text(); }
    RoundIconButton* play() const { return play_; }
    MenuIconButton* playlistButton() const { return playlist_; }
    std::optional<double> fraction() const { return fraction_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PlayerController& controller_;
    Pressable* openArea_;
    InitialsTile* tile_;
    TextView* title_;
    TextView* sub_;
    TextView* times_;
    SmallIconButton* previous_;
    RoundIconButton* play_;
    SmallIconButton* next_;
    MenuIconButton* playlist_;
    std::optional<double> fraction_;
};

} // namespace modern
