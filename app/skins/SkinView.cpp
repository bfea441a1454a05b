#include "SkinView.h"

#include "player/PlayerController.h"
#include "skins/modern/ModernSkin.h"
#include "skins/retro/RetroSkin.h"

std::unique_ptr<QWidget> skinView(Skin skin, PlayerController& controller) {
    if (skin == Skin::retro) {
        return std::make_unique<retro::RetroSkin>(controller);
    }
    return std::make_unique<modern::ModernSkin>(controller);
}
