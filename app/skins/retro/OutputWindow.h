#pragma once

#include "Window.h"

#include <vector>

class AppLocalizations;
class PlayerController;
class TextView;

namespace retro {

class PixelSlider;
class VuMeter;

// The output: a level meter per channel and the volume slider.
class OutputWindow : public Window {
public:
    explicit OutputWindow(PlayerController& controller, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);
    // Three times the RMS of the channel's samples in the interleaved stereo scope, clamped to 0..1;
    // a sample that is not a number counts as silence.
    static double level(const std::vector<float>& scope, int channel);

    VuMeter* meter(int channel) const { return channel == 0 ? left_ : right_; }
    PixelSlider* slider() const { return slider_; }

private:
    PlayerController& controller_;
    VuMeter* left_;
    VuMeter* right_;
    TextView* volumeLabel_;
    PixelSlider* slider_;
};

} // namespace retro
