#include "Menu.h"

#include "Icons.h"
#include "Palette.h"
#include "PixelIconPainter.h"
#include "Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>

namespace retro {

namespace {

constexpr char keepOpenProperty[] = "quaverlark.keepOpen";

QIcon checkIcon(bool checked) {
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    if (checked) {
        QPainter painter(&pixmap);
        PixelIconPainter(icons::check.cells, palette::ink, icons::check.grid).paint(painter, QSizeF(16, 16));
    }
    // The mark stays ink on the highlighted entry, as the label's slot does not invert.
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Active);
    return icon;
}

} // namespace

Menu::Menu(QWidget* parent) : QMenu(parent) {
    styleMenu(*this);
}

bool Menu::triggerKeepingOpen(QAction* action) {
    if (action == nullptr || !action->isEnabled() || !action->property(keepOpenProperty).toBool()) {
        return false;
    }
    action->trigger();
    return true;
}

void Menu::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && triggerKeepingOpen(actionAt(event->position().toPoint()))) {
        return;
    }
    QMenu::mouseReleaseEvent(event);
}

void Menu::keyPressEvent(QKeyEvent* event) {
    const bool choose =
        event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (choose && triggerKeepingOpen(activeAction())) {
        return;
    }
    QMenu::keyPressEvent(event);
}

QAction* checkItem(QMenu& menu, bool checked, const QString& label, std::function<void()> action, const QString& detail,
                   bool keepOpen) {
    // A tab puts the detail at the entry's trailing end; "&" stays literal.
    QString text = QString(label).replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (!detail.isEmpty()) {
        text += QLatin1Char('\t') + detail;
    }
    QAction* entry = menu.addAction(checkIcon(checked), text);
    entry->setIconVisibleInMenu(true);
    entry->setProperty(keepOpenProperty, keepOpen);
    QObject::connect(entry, &QAction::triggered, &menu, [action = std::move(action)] { action(); });
    return entry;
}

void toggleMenu(QPointer<QMenu>& open, QWidget* anchor, const std::function<void(QMenu&)>& fill) {
    if (open && open->isVisible()) {
        open->close();
        return;
    }
    auto* menu = new Menu(anchor);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fill(*menu);
    open = menu;
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

} // namespace retro
