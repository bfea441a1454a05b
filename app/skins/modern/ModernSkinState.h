#pragma once

#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

class PlayerController;
class QWidget;

namespace modern {

enum class Section { nowPlaying, library, playlist };

// Which page the modern skin shows. Nothing of it is saved: every start shows the now-playing page.
class ModernSkinState {
public:
    // `rebuild` runs after every change of the page.
    ModernSkinState(PlayerController& controller, std::function<void()> rebuild);

    Section section() const { return section_; }
    std::optional<std::int64_t> playlist() const { return playlist_; }
    // The page that shows: a playlist page whose playlist is gone shows the now-playing page, and
    // comes back when the playlist does.
    Section shownSection() const;
    std::optional<std::int64_t> shownPlaylist() const;

    // Choosing the library while it shows takes the browser back to the root folder.
    void show(Section section, std::optional<std::int64_t> playlist = std::nullopt);
    // The drop action: adds the paths, opens the last imported playlist when only playlists came,
    // and confirms what happened in the context's message bar.
    void dropped(QWidget* context, const QStringList& paths);

private:
    PlayerController& controller_;
    std::function<void()> rebuild_;
    Section section_ = Section::nowPlaying;
    std::optional<std::int64_t> playlist_;
};

} // namespace modern
