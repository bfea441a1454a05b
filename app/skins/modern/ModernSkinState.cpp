#include "skins/modern/ModernSkinState.h"

#include "l10n/L10n.h"
#include "player/PlayerController.h"
#include "skins/SkinText.h"
#include "skins/modern/MessageBar.h"

#include <algorithm>

namespace modern {

ModernSkinState::ModernSkinState(PlayerController& controller, std::function<void()> rebuild)
    : controller_(controller), rebuild_(std::move(rebuild)) {}

std::optional<std::int64_t> ModernSkinState::shownPlaylist() const {
    if (!playlist_) {
        return std::nullopt;
    }
    const auto& playlists = controller_.playlists();
    const bool found = std::any_of(playlists.begin(), playlists.end(),
                                   [this](const PlaylistInfo& info) { return info.id == *playlist_; });
    return found ? playlist_ : std::nullopt;
}

Section ModernSkinState::shownSection() const {
    if (section_ == Section::playlist && !shownPlaylist()) {
        return Section::nowPlaying;
    }
    return section_;
}

void ModernSkinState::show(Section section, std::optional<std::int64_t> playlist) {
    if (section == Section::library && section_ == Section::library) {
        controller_.browser().openFolder(QString());
    }
    section_ = section;
    playlist_ = playlist;
    if (rebuild_) {
        rebuild_();
    }
}

void ModernSkinState::dropped(QWidget* context, const QStringList& paths) {
    const AddedFiles added = controller_.addPaths(paths);
    if (added.found == 0 && !added.imports.empty()) {
        show(Section::playlist, added.imports.back().id);
    }
    const QString message = addedFilesMessage(l10n(context), added.added, added.found, added.imports);
    if (!message.isEmpty()) {
        notify(context, message);
    }
}

} // namespace modern
