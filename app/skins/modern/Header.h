#pragma once

#include "skins/TextView.h"
#include "skins/modern/PillButton.h"
#include "skins/modern/SkinSwitch.h"

#include <QWidget>

class AppLocalizations;
class PlayerController;

namespace modern {

class SettingsButton;
class UpdateBadge;
class VersionLabel;

// The row across the top: the logo, the product's name and its version, then the update badge while
// an update is known, the open-files button, the settings button and the skin switch. A silently
// found update opens its dialog at the first sync that sees it.
class Header : public QWidget {
public:
    explicit Header(PlayerController& controller, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);
    PillButton* openButton() const { return open_; }
    SkinSwitch* skinSwitch() const { return switch_; }
    SettingsButton* settingsButton() const { return settings_; }
    VersionLabel* versionLabel() const { return version_; }
    UpdateBadge* updateBadge() const { return badge_; }

private:
    PlayerController& controller_;
    PillButton* open_;
    SettingsButton* settings_;
    SkinSwitch* switch_;
    VersionLabel* version_ = nullptr;
    UpdateBadge* badge_ = nullptr;
};

} // namespace modern
