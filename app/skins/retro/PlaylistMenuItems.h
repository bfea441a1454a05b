#pragma once

#include "core/Track.h"

#include <functional>
#include <vector>

class PlayerController;
class QMenu;
class QWidget;

namespace retro {

// Fills an add-to-playlist menu: one entry per playlist, which adds the tracks to it and says how that
// went in the mascot's bubble, a separator when there were playlists, then the entry that asks for a
// name and creates a playlist of the tracks. The tracks are read when an entry is chosen; none adds
// nothing to an existing playlist.
void playlistMenuItems(QMenu& menu, QWidget* context, PlayerController& controller,
                       std::function<std::vector<Track>()> tracks);
// Whether an add-to-playlist menu is offered: with a library, where its new-playlist entry always is.
bool playlistMenuOffered(const PlayerController& controller);

} // namespace retro
