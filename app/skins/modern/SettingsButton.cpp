#include "skins/modern/SettingsButton.h"

#include "skins/OverlayHost.h"
#include "skins/modern/SettingsDialog.h"

namespace modern {

SettingsButton::SettingsButton(PlayerController& controller, QWidget* parent)
    : SmallIconButton(
          Icon::tune, 44, [this, &controller] { showSettings(this, controller); }, parent) {}

void showSettings(QWidget* context, PlayerController& controller) {
    auto* dialog = new SettingsDialog(controller);
    OverlayHost::open(context, dialog, {});
    // Laid over the window, it speaks the window's language.
    dialog->sync();
}

} // namespace modern
