#include "RetroSkinState.h"

#include "l10n/L10n.h"
#include "player/PlayerController.h"
#include "skins/SkinText.h"

#include <algorithm>

namespace retro {

RetroSkinState::RetroSkinState(PlayerController& controller, QWidget* context, std::function<void()> onChange,
                               std::chrono::milliseconds noticeDuration)
    : controller_(controller), context_(context), rebuild_(std::move(onChange)) {
    // Owned by the state, the timer dies with it, so a notice never outlives the skin.
    noticeTimer_.setSingleShot(true);
    noticeTimer_.setInterval(noticeDuration);
    QObject::connect(&noticeTimer_, &QTimer::timeout, &noticeTimer_, [this] {
        notice_.reset();
        rebuild();
    });
}

std::optional<std::int64_t> RetroSkinState::shownPlaylist() const {
    if (!playlist_) {
        return std::nullopt;
    }
    const auto& playlists = controller_.playlists();
    const bool found = std::any_of(playlists.begin(), playlists.end(),
                                   [this](const PlaylistInfo& info) { return info.id == *playlist_; });
    return found ? playlist_ : std::nullopt;
}

View RetroSkinState::shownView() const {
    return view_ == View::playlist && !shownPlaylist() ? View::queue : view_;
}

void RetroSkinState::show(View view, std::optional<std::int64_t> playlist) {
    if (view == View::library && view_ == View::library) {
        controller_.browser().openFolder(QString());
    }
    view_ = view;
    playlist_ = playlist;
    rebuild();
}

void RetroSkinState::dropped(const QStringList& paths) {
    const AddedFiles added = controller_.addPaths(paths);
    if (added.found == 0 && !added.imports.empty()) {
        show(View::playlist, added.imports.back().id);
    }
    const QString message = addedFilesMessage(l10n(context_), added.added, added.found, added.imports);
    if (!message.isEmpty()) {
        sayNotice(message);
    }
}

void RetroSkinState::sayNotice(const QString& text) {
    noticeTimer_.stop();
    notice_ = text;
    rebuild();
    noticeTimer_.start();
}

void RetroSkinState::rebuild() {
    if (rebuild_) {
        rebuild_();
    }
}

} // namespace retro
