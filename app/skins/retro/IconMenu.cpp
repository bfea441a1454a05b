#include "IconMenu.h"

#include "Menu.h"

namespace retro {

IconMenu::IconMenu(const PixelIconShape& icon, Entries entries, bool inverted, QWidget* parent)
    : IconButton(icon, 32, inverted, parent), entries_(std::move(entries)) {
    setAction([this] { toggle(); });
}

void IconMenu::toggle() {
    toggleMenu(menu_, this, entries_);
}

} // namespace retro
