#include "skins/modern/MenuIconButton.h"

#include "skins/modern/Theme.h"

#include <QMenu>

namespace modern {

QMenu* makeMenu(const std::vector<MenuEntry>& entries, QWidget* parent) {
    auto* menu = new QMenu(parent);
    styleMenu(*menu);
    for (const MenuEntry& entry : entries) {
        QString text = entry.label;
        // A menu takes "&" as the mark of a shortcut letter.
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        if (!entry.submenu.empty()) {
            QMenu* submenu = makeMenu(entry.submenu, menu);
            submenu->setTitle(text);
            submenu->setIcon(iconImage(entry.icon));
            menu->addMenu(submenu)->setEnabled(entry.enabled);
            continue;
        }
        QAction* action = menu->addAction(text);
        action->setIcon(iconImage(entry.icon));
        action->setEnabled(entry.enabled);
        QObject::connect(action, &QAction::triggered, menu, [run = entry.action] {
            if (run) {
                run();
            }
        });
    }
    return menu;
}

MenuIconButton::MenuIconButton(Icon icon, int size, std::function<std::vector<MenuEntry>()> entries, QWidget* parent)
    : SmallIconButton(icon, size, {}, parent), entries_(std::move(entries)) {
    setAction([this] { toggleMenu(); });
}

void MenuIconButton::toggleMenu() {
    if (menu_ && menu_->isVisible()) {
        menu_->close();
        return;
    }
    delete menu_;
    menu_ = makeMenu(entries_(), this);
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    menu_->popup(mapToGlobal(QPoint(0, height())));
}

} // namespace modern
