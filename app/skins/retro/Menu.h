#pragma once

#include <QMenu>
#include <QPointer>

#include <functional>

namespace retro {

// A menu of the skin. Its check items may keep it open when chosen, so that several can be switched
// in one visit.
class Menu : public QMenu {
public:
    explicit Menu(QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Runs the action when it keeps the menu open; false for every other action.
    static bool triggerKeepingOpen(QAction* action);
};

// A checkable entry: a 16-pixel slot with the check mark when checked, the label and, at the trailing
// end, the detail. Choosing it runs the action and closes the menu only when keepOpen is false.
QAction* checkItem(QMenu& menu, bool checked, const QString& label, std::function<void()> action,
                   const QString& detail = {}, bool keepOpen = true);

// Opens a menu of the skin under the anchor, filled at this opening, or closes `open` when it shows.
void toggleMenu(QPointer<QMenu>& open, QWidget* anchor, const std::function<void(QMenu&)>& fill);

} // namespace retro
