#pragma once

#include "skins/TextView.h"
#include "skins/modern/PillButton.h"

#include <functional>

class AppLocalizations;
class PlayerController;

namespace modern {

// The now-playing card with nothing current: what to do next, and buttons to open files or, with a
// library, to browse it.
class EmptyState : public QWidget {
public:
    EmptyState(PlayerController& controller, std::function<void()> showLibrary, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);
    PillButton* openButton() const { return open_; }
    PillButton* libraryButton() const { return library_; }

private:
    PlayerController& controller_;
    TextView* title_;
    TextView* hint_;
    PillButton* open_;
    PillButton* library_;
};

} // namespace modern
