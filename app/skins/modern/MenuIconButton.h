#pragma once

#include "skins/IconFont.h"
#include "skins/modern/SmallIconButton.h"

#include <QPointer>

#include <functional>
#include <vector>

#include <QMenu>

namespace modern {

// One entry of a modern menu.
struct MenuEntry {
    Icon icon;
    QString label;
    std::function<void()> action;
    bool enabled = true;
    // When not empty the entry opens these instead of running an action.
    std::vector<MenuEntry> submenu = {};
};

// A small icon button that opens a menu under itself, or closes it when it is open. The entries are
// asked for when the menu opens, so they are current.
class MenuIconButton : public SmallIconButton {
public:
    MenuIconButton(Icon icon, int size, std::function<std::vector<MenuEntry>()> entries, QWidget* parent = nullptr);

    QMenu* menu() const { return menu_; }

private:
    void toggleMenu();

    std::function<std::vector<MenuEntry>()> entries_;
    QPointer<QMenu> menu_;
};

// A styled menu of the entries; an "&" in a label stays literal.
QMenu* makeMenu(const std::vector<MenuEntry>& entries, QWidget* parent);

} // namespace modern
