#pragma once

#include "skins/TextView.h"
#include "skins/modern/PillButton.h"
#include "skins/modern/SkinSwitch.h"

#include <QWidget>

class AppLocalizations;
class PlayerController;

namespace modern {

// The row across the top: the logo and the product's name, then the open-files button and the skin
// switch.
class Header : public QWidget {
public:
    explicit Header(PlayerController& controller, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);
    PillButton* openButton() const { return open_; }
    SkinSwitch* skinSwitch() const { return switch_; }

private:
    PlayerController& controller_;
    PillButton* open_;
    SkinSwitch* switch_;
};

} // namespace modern
