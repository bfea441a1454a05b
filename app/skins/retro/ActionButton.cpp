#include "ActionButton.h"

namespace retro {

ActionButton::ActionButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setEnabled(false);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) {
            action_();
        }
    });
}

void ActionButton::setAction(std::function<void()> action) {
    action_ = std::move(action);
    const bool enabled = static_cast<bool>(action_);
    if (enabled != isEnabled()) {
        setEnabled(enabled);
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

} // namespace retro
