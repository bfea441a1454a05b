#pragma once

#include "Window.h"

#include <array>

class AppLocalizations;
class KnobControl;
class PlayerController;
class TextView;

namespace retro {

class PainterView;
class RetroButton;
class StageLamp;

// Vividtone: the pixel knob, the amount as a percentage with its character, the A/B switch between the
// processed and the original sound, and a lamp per stage.
class VividtoneWindow : public Window {
public:
    explicit VividtoneWindow(PlayerController& controller, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);

    KnobControl* knob() const { return knob_; }
    PainterView* knobFace() const { return face_; }
    TextView* percentage() const { return percentage_; }
    TextView* character() const { return character_; }
    RetroButton* originalButton() const { return a_; }
    RetroButton* processedButton() const { return b_; }
    const std::array<StageLamp*, 6>& lamps() const { return lamps_; }

private:
    void syncFace();

    PlayerController& controller_;
    KnobControl* knob_;
    PainterView* face_;
    TextView* percentage_;
    TextView* character_;
    RetroButton* a_;
    RetroButton* b_;
    std::array<StageLamp*, 6> lamps_{};
};

} // namespace retro
