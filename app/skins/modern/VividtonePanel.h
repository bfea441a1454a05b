#pragma once

#include "skins/KnobControl.h"
#include "skins/TextView.h"
#include "skins/modern/CompareSwitch.h"
#include "skins/modern/KnobFace.h"
#include "skins/modern/Panel.h"
#include "skins/modern/StageLamps.h"

class AppLocalizations;
class PlayerController;

namespace modern {

// Vividtone: the A/B switch, the knob with the amount and its character, and the six stage lamps.
class VividtonePanel : public Panel {
public:
    explicit VividtonePanel(PlayerController& controller, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);
    KnobControl* knob() const { return knob_; }
    KnobFace* face() const { return face_; }
    CompareSwitch* compareSwitch() const { return switch_; }
    StageLamps* lamps() const { return lamps_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncFace();

    PlayerController& controller_;
    TextView* title_;
    CompareSwitch* switch_;
    QWidget* knobArea_;
    KnobControl* knob_;
    KnobFace* face_;
    StageLamps* lamps_;
    QString caption_;
};

} // namespace modern
