#pragma once

#include "Window.h"

#include <array>

class AppLocalizations;
class PlayerController;
class TextView;

namespace retro {

class PainterView;

// The oscilloscope: the left and the right channel, each a labelled ink screen with its stepped trace.
class ScopeWindow : public Window {
public:
    explicit ScopeWindow(PlayerController& controller, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);
    PainterView* screen(int channel) const { return screens_[static_cast<std::size_t>(channel)]; }

private:
    PlayerController& controller_;
    std::array<TextView*, 2> labels_{};
    std::array<PainterView*, 2> screens_{};
};

} // namespace retro
