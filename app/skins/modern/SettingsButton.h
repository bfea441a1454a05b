#pragma once

#include "skins/modern/SmallIconButton.h"

class PlayerController;

namespace modern {

// The header's settings button: a 44 px square with a tune icon that opens the settings dialog.
class SettingsButton : public SmallIconButton {
public:
    explicit SettingsButton(PlayerController& controller, QWidget* parent = nullptr);
};

// Opens the settings dialog over the context's window.
void showSettings(QWidget* context, PlayerController& controller);

} // namespace modern
