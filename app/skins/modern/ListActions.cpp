#include "skins/modern/ListActions.h"

#include "l10n/L10n.h"
#include "player/PlayerController.h"
#include "skins/SkinText.h"
#include "skins/modern/MessageBar.h"
#include "skins/modern/NameDialog.h"
#include "skins/modern/SubsongDialog.h"

#include <QPointer>

namespace modern {

namespace {

int countOf(const std::vector<Track>& tracks) {
    return static_cast<int>(tracks.size());
}

} // namespace

TrackSource playingTracks(PlayerController& controller) {
    return [&controller] {
        const std::optional<Track> playing = controller.playingEntry();
        return playing ? std::vector<Track>{*playing} : std::vector<Track>();
    };
}

void enqueue(QWidget* context, PlayerController& controller, const std::vector<Track>& tracks) {
    if (const std::optional<int> added = controller.enqueue(tracks)) {
        notify(context, enqueuedMessage(l10n(context), *added, countOf(tracks)));
    }
}

void addToPlaylist(QWidget* context, PlayerController& controller, const PlaylistInfo& playlist,
                   const std::vector<Track>& tracks) {
    if (const std::optional<int> added = controller.addToPlaylist(playlist.id, tracks)) {
        notify(context, addedToPlaylistMessage(l10n(context), playlist.name, *added, countOf(tracks)));
    }
}

void newPlaylistWith(QWidget* context, PlayerController& controller, const std::vector<Track>& tracks) {
    const AppLocalizations& texts = l10n(context);
    askName(context, texts.create(), texts.newPlaylist(),
            [context = QPointer<QWidget>(context), &controller, tracks](std::optional<QString> name) {
                if (!name || !context) {
                    return;
                }
                if (controller.createPlaylist(*name, tracks)) {
                    notify(context, createdPlaylistMessage(l10n(context), *name, countOf(tracks)));
                }
            });
}

std::vector<MenuEntry> playlistMenuItems(QWidget* context, PlayerController& controller, TrackSource tracks) {
    std::vector<MenuEntry> entries;
    for (const PlaylistInfo& playlist : controller.playlists()) {
        entries.push_back({Icon::playlist, playlist.name, [context, &controller, playlist, tracks] {
                               addToPlaylist(context, controller, playlist, tracks());
                           }});
    }
    entries.push_back({Icon::add, l10n(context).newPlaylistMenu(),
                       [context, &controller, tracks] { newPlaylistWith(context, controller, tracks()); }});
    return entries;
}

void pickSubsong(QWidget* context, PlayerController& controller, const Track& track, SubsongDone done) {
    openSubsongDialog(context, track, controller.subsongsOf(track), std::move(done));
}

void changeSubsong(QWidget* context, PlayerController& controller, const Track& track, SubsongSetter setter) {
    pickSubsong(context, controller, track, applySubsong(context, track, std::move(setter), [](QWidget* shown) {
                    notify(shown, l10n(shown).entryExists());
                }));
}

void exportPlaylist(QWidget* context, PlayerController& controller, std::optional<std::int64_t> id,
                    const QString& name) {
    controller.exportPlaylist(id, name, [context = QPointer<QWidget>(context)](std::optional<QString> path) {
        if (path && context) {
            notify(context, exportedPlaylistMessage(l10n(context), *path));
        }
    });
}

} // namespace modern
