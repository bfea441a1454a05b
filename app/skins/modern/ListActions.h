#pragma once

#include "core/PlaylistInfo.h"
#include "core/Track.h"
#include "skins/SubsongChoice.h"
#include "skins/modern/MenuIconButton.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class PlayerController;
class QWidget;

namespace modern {

// The small actions every modern list offers. Each calls one operation of the controller and confirms
// its outcome in the message bar of the context's window; a library failure is left to the
// controller's message alone. Actions that wait for a dialog act only if the context is still shown.

using TrackSource = std::function<std::vector<Track>()>;

// What plays now, as a list of one: the subsong that plays when the file has several; empty when
// nothing is current.
TrackSource playingTracks(PlayerController& controller);

void enqueue(QWidget* context, PlayerController& controller, const std::vector<Track>& tracks);
void addToPlaylist(QWidget* context, PlayerController& controller, const PlaylistInfo& playlist,
                   const std::vector<Track>& tracks);
// Asks for a name and creates a playlist holding the tracks.
void newPlaylistWith(QWidget* context, PlayerController& controller, const std::vector<Track>& tracks);
// One entry per playlist, then "new playlist"; the tracks are asked for when an entry is chosen.
std::vector<MenuEntry> playlistMenuItems(QWidget* context, PlayerController& controller, TrackSource tracks);

void pickSubsong(QWidget* context, PlayerController& controller, const Track& track, SubsongDone done);
void changeSubsong(QWidget* context, PlayerController& controller, const Track& track, SubsongSetter setter);
// The queue when id is none.
void exportPlaylist(QWidget* context, PlayerController& controller, std::optional<std::int64_t> id,
                    const QString& name);

} // namespace modern
