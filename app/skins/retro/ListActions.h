#pragma once

#include "core/Track.h"
#include "skins/SubsongChoice.h"

#include <cstdint>
#include <optional>
#include <vector>

class PlayerController;
class QString;
class QWidget;

// What every list of the skin does with its entries, saying the outcome in the mascot's bubble.
namespace retro {

void enqueue(QWidget* context, PlayerController& controller, const std::vector<Track>& tracks);
// Asks for a name and, while the context is still shown, creates a playlist holding the tracks.
void newPlaylistWith(QWidget* context, PlayerController& controller, const std::vector<Track>& tracks);
// Asks for the track's subsong and applies a new one through the setter; says so when it is refused.
void changeSubsong(QWidget* context, PlayerController& controller, const Track& track, SubsongSetter setter);
// Writes the playlist, or the queue when the id is none, to the file the listener picks.
void exportPlaylist(QWidget* context, PlayerController& controller, std::optional<std::int64_t> id,
                    const QString& name);
// Whether the context is still on screen, for actions that come back from a dialog.
bool stillShown(const QWidget* context);

} // namespace retro
