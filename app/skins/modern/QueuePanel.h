#pragma once

#include "skins/modern/MenuIconButton.h"
#include "skins/modern/Panel.h"

#include <vector>

class AppLocalizations;
class PlayerController;
class TextView;

namespace modern {

class MenuIconButton;
class ReorderableList;

// The play queue: its title and count, a menu to save, export or clear it, and the entries, which
// a tap plays and a handle reorders. With expand the list fills the panel and scrolls; without it
// the panel is as high as its rows, for a page that scrolls itself.
class QueuePanel : public Panel {
public:
    QueuePanel(PlayerController& controller, bool expand, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);
    void setExpand(bool expand);

    TextView* title() const { return title_; }
    TextView* count() const { return count_; }
    MenuIconButton* menuButton() const { return menu_; }
    ReorderableList* list() const { return list_; }
    // The panel's menu and a row's menu, as they open.
    std::vector<MenuEntry> menuEntries();
    std::vector<MenuEntry> rowEntries(int index);

private:
    void saveAsPlaylist();
    void makeList(bool expand);

    PlayerController& controller_;
    TextView* title_;
    TextView* count_;
    MenuIconButton* menu_;
    ReorderableList* list_ = nullptr;
    bool expand_ = true;
};

} // namespace modern
