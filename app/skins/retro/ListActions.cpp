#include "ListActions.h"

#include "Notices.h"

#include "l10n/L10n.h"
#include "player/PlayerController.h"
#include "skins/SkinText.h"

#include <QPointer>
#include <QWidget>

namespace retro {

void enqueue(QWidget* context, PlayerController& controller, const std::vector<Track>& tracks) {
    // A library failure is the controller's or the browser's message alone, not "already queued": an
    // empty offer is a track list the library could not read.
    if (tracks.empty()) {
        return;
    }
    if (const std::optional<int> added = controller.enqueue(tracks)) {
        say(context, enqueuedMessage(l10n(context), *added, static_cast<int>(tracks.size())));
    }
}

void exportPlaylist(QWidget* context, PlayerController& controller, std::optional<std::int64_t> id,
                    const QString& name) {
    controller.exportPlaylist(id, name, [context = QPointer<QWidget>(context)](const std::optional<QString>& path) {
        if (path && stillShown(context)) {
            say(context, exportedPlaylistMessage(l10n(context), *path));
        }
    });
}

bool stillShown(const QWidget* context) {
    return context && context->isVisible();
}

} // namespace retro
