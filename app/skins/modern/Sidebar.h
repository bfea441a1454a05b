#pragma once

#include "skins/modern/ModernSkinState.h"
#include "skins/modern/Panel.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class AppLocalizations;
class PlayerController;
class QScrollArea;
class TextView;

namespace modern {

class Chip;
class NavItem;
class SmallIconButton;
class WrapLayout;

// The navigation column: now playing, the library while there is one, opening files, the playlists
// with their import and new-playlist buttons, and at the bottom the box of the engine's backends.
class Sidebar : public Panel {
public:
    using Show = std::function<void(Section, std::optional<std::int64_t>)>;

    Sidebar(PlayerController& controller, Show show, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts, Section shown, std::optional<std::int64_t> shownPlaylist);

    NavItem* nowPlayingItem() const { return nowPlaying_; }
    NavItem* libraryItem() const { return library_; }
    NavItem* openItem() const { return open_; }
    SmallIconButton* importButton() const { return import_; }
    SmallIconButton* newPlaylistButton() const { return newPlaylist_; }
    const std::vector<NavItem*>& playlistItems() const { return playlistItems_; }
    // The playlists' own scrolling list, holding the text shown while there are none.
    QScrollArea* playlistList() const { return playlistScroller_; }
    TextView* noPlaylistsText() const { return noPlaylists_; }
    const std::vector<Chip*>& backendChips() const { return backendChips_; }

private:
    void syncPlaylists(const AppLocalizations& texts, Section shown, std::optional<std::int64_t> shownPlaylist);
    void syncBackends(const AppLocalizations& texts);
    void createPlaylist();
    void importPlaylist();

    PlayerController& controller_;
    Show show_;
    TextView* heading_;
    NavItem* nowPlaying_;
    NavItem* library_;
    NavItem* open_;
    QWidget* playlistsBlock_;
    TextView* playlistsHeading_;
    SmallIconButton* import_;
    SmallIconButton* newPlaylist_;
    TextView* noPlaylists_;
    QScrollArea* playlistScroller_;
    QWidget* playlistColumn_;
    QWidget* bottomSpace_;
    TextView* backendsHeading_;
    WrapLayout* backendRow_;
    std::vector<NavItem*> playlistItems_;
    std::vector<std::int64_t> playlistIds_;
    std::vector<Chip*> backendChips_;
    // The language the chips' tooltips were written in.
    QString backendsLocale_;
    bool scanning_ = false;
};

} // namespace modern
