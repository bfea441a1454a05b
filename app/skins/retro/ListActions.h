#pragma once

#include "core/Track.h"

#include <cstdint>
#include <optional>
#include <vector>

class PlayerController;
class QString;
class QWidget;

// What every list of the skin does with its entries, saying the outcome in the mascot's bubble.
namespace retro {

void enqueue(QWidget* context, PlayerController& controller, const std::vector<Track>& tracks);
// Writes the playlist, or the queue when the id is none, to the file the listener picks.
void exportPlaylist(QWidget* context, PlayerController& controller, std::optional<std::int64_t> id,
                    const QString& name);
// Whether the context is still on screen, for actions that come back from a dialog.
bool stillShown(const QWidget* context);

} // namespace retro
