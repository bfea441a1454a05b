#pragma once

#include <QBoxLayout>
#include <QWidget>

#include <utility>

// The views of both skins are built once and kept. At every notification of the player controller
// (each 33 ms poll among them) the skin calls sync() down its tree, and each view sets only what
// differs from what it shows, so an unchanged view neither relays out nor repaints. These helpers are
// the comparisons they share.

// Stores the value and says whether it changed.
template <typename T, typename U> bool syncField(T& field, U&& value) {
    if (field == value) {
        return false;
    }
    field = std::forward<U>(value);
    return true;
}

// Shows or hides the view only when that changes: setVisible relays out even when nothing changes.
// Says whether it changed.
inline bool syncVisible(QWidget* view, bool shown) {
    if (view->isHidden() != shown) {
        return false;
    }
    view->setVisible(shown);
    return true;
}

// Names the control for screen readers only when the name changes: every change is announced.
inline void syncAccessibleName(QWidget* view, const QString& name) {
    if (view->accessibleName() != name) {
        view->setAccessibleName(name);
    }
}

// Sets the stretch of the layout's item at the index only when it changes: QBoxLayout relays out the
// whole window at every call, even for the stretch the item already has.
inline void syncStretch(QBoxLayout* layout, int index, int stretch) {
    if (layout->stretch(index) != stretch) {
        layout->setStretch(index, stretch);
    }
}
