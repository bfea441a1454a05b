#include "PlaylistMenuItems.h"

#include "ListActions.h"
#include "MenuSeparator.h"
#include "Notices.h"

#include "l10n/L10n.h"
#include "player/PlayerController.h"
#include "skins/SkinText.h"

#include <QMenu>
#include <QPointer>

#include <optional>

namespace retro {

void playlistMenuItems(QMenu& menu, QWidget* context, PlayerController& controller,
                       std::function<std::vector<Track>()> tracks) {
    for (const PlaylistInfo& playlist : controller.playlists()) {
        QAction* entry = menu.addAction(QString(playlist.name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        QObject::connect(
            entry, &QAction::triggered, &menu,
            [&controller, context = QPointer<QWidget>(context), id = playlist.id, name = playlist.name, tracks] {
                const std::vector<Track> chosen = tracks();
                if (chosen.empty()) {
                    return;
                }
                // A library failure is the controller's message alone, not "already in the playlist".
                const std::optional<int> added = controller.addToPlaylist(id, chosen);
                if (added && context) {
                    say(context, addedToPlaylistMessage(l10n(context), name, *added, static_cast<int>(chosen.size())));
                }
            });
    }
    if (!controller.playlists().empty()) {
        menu.addAction(new MenuSeparator(&menu));
    }
    QObject::connect(menu.addAction(l10n(context).newPlaylistMenu()), &QAction::triggered, &menu,
                     [&controller, context = QPointer<QWidget>(context), tracks] {
                         if (context) {
                             newPlaylistWith(context, controller, tracks());
                         }
                     });
}

bool playlistMenuOffered(const PlayerController& controller) {
    return controller.store() != nullptr;
}

} // namespace retro
