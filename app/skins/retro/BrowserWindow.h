#pragma once

#include "View.h"
#include "Window.h"

#include "core/PlaylistInfo.h"

#include <optional>

class AppLocalizations;
class PlayerController;

namespace retro {

// The large window of the left column, titled after the view it shows: the queue, the library with
// its folder, or a playlist.
class BrowserWindow : public Window {
public:
    explicit BrowserWindow(PlayerController& controller, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts, View view, const std::optional<PlaylistInfo>& playlist);

private:
    PlayerController& controller_;
};

} // namespace retro
