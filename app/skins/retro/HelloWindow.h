#pragma once

#include "Window.h"

#include <optional>

class AppLocalizations;
class PlayerController;

namespace retro {

class HelloBody;

// The mascot on its dither, speaking the most urgent text there is: a notice, the controller's message,
// the update hint, else its own words.
class HelloWindow : public Window {
public:
    explicit HelloWindow(PlayerController& controller, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts, const std::optional<QString>& notice);
    // What the mascot says.
    static QString text(const AppLocalizations& texts, const PlayerController& controller,
                        const std::optional<QString>& notice);
    HelloBody* body() const { return body_; }

private:
    PlayerController& controller_;
    HelloBody* body_;
};

} // namespace retro
