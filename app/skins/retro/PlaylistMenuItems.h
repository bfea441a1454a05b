#pragma once

#include "core/Track.h"

#include <functional>
#include <vector>

class PlayerController;
class QMenu;
class QWidget;

namespace retro {

// Fills an add-to-playlist menu: one entry per playlist, which adds the tracks to it and says how that
// went in the mascot's bubble, then a separator when there were playlists. The tracks are read when an
// entry is chosen; none adds nothing.
void playlistMenuItems(QMenu& menu, QWidget* context, PlayerController& controller,
                       std::function<std::vector<Track>()> tracks);

} // namespace retro
