#pragma once

#include "core/PlaylistInfo.h"
#include "core/Track.h"
#include "skins/modern/MenuIconButton.h"
#include "skins/modern/Panel.h"

#include <vector>

class AppLocalizations;
class PlayerController;
class TextView;

namespace modern {

class ReorderableList;
class SmallButton;

// A saved playlist's page: its name with play, enqueue and a menu to rename, export or delete it,
// a summary line, and the entries, which a tap plays at once and a handle reorders.
class PlaylistPanel : public Panel {
public:
    PlaylistPanel(PlayerController& controller, const PlaylistInfo& playlist, QWidget* parent = nullptr);

    std::int64_t playlistId() const { return playlist_.id; }
    void sync(const AppLocalizations& texts, const PlaylistInfo& playlist);

    TextView* name() const { return name_; }
    TextView* summary() const { return summary_; }
    SmallButton* playButton() const { return play_; }
    SmallButton* enqueueButton() const { return enqueue_; }
    MenuIconButton* menuButton() const { return menu_; }
    ReorderableList* list() const { return list_; }
    std::vector<MenuEntry> menuEntries();
    std::vector<MenuEntry> rowEntries(int index);

private:
    std::vector<Track> entries() const;
    void rename();
    void remove();

    PlayerController& controller_;
    PlaylistInfo playlist_;
    TextView* heading_;
    TextView* name_;
    TextView* summary_;
    SmallButton* play_;
    SmallButton* enqueue_;
    MenuIconButton* menu_;
    ReorderableList* list_;
};

} // namespace modern
