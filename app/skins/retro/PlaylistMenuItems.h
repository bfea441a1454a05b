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
// Whether an add-to-playlist menu has entries: with a library, and while no new playlist can be named
// from the menu, only when there is a playlist.
bool playlistMenuOffered(const PlayerController& controller);

} // namespace retro
