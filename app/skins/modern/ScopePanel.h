#pragma once

#include "skins/TextView.h"
#include "skins/modern/Panel.h"
#include "skins/modern/ScopeTile.h"

class AppLocalizations;

namespace modern {

// The oscilloscope: the left and right output side by side.
class ScopePanel : public Panel {
public:
    explicit ScopePanel(PlayerController& controller, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);
    ScopeTile* left() const { return left_; }
    ScopeTile* right() const { return right_; }

private:
    PlayerController& controller_;
    TextView* title_;
    TextView* subtitle_;
    ScopeTile* left_;
    ScopeTile* right_;
};

} // namespace modern
