#pragma once

#include "core/Skin.h"
#include "skins/modern/Box.h"
#include "skins/modern/Segment.h"

class AppLocalizations;
class PlayerController;

namespace modern {

// The switch between the two looks. Either segment sets its skin, the selected one too.
class SkinSwitch : public Box {
public:
    explicit SkinSwitch(PlayerController& controller, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);
    Segment* modernSegment() const { return modern_; }
    Segment* retroSegment() const { return retro_; }

private:
    PlayerController& controller_;
    Segment* modern_;
    Segment* retro_;
};

} // namespace modern
