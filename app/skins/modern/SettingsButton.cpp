#include "skins/modern/SettingsButton.h"

#include "skins/OverlayHost.h"
#include "skins/modern/SettingsDialog.h"

namespace modern {

SettingsButton::SettingsButton(PlayerController& controller, QWidget* parent)
    : SmallIconButton(
          Icon::tune, 44, [this, &controller] { showSettings(this, controller); }, parent) {}

void showSettings(QWidget* context, PlayerController& controller) {
    OverlayHost::open(context, new SettingsDialog(controller), {});
}

} // namespace modern
