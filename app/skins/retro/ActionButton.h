#pragma once

#include <QAbstractButton>

#include <functional>

namespace retro {

// A button whose action may be none, which disables it: grey, with the basic cursor.
class ActionButton : public QAbstractButton {
public:
    explicit ActionButton(QWidget* parent = nullptr);

    // None disables the button.
    void setAction(std::function<void()> action);

private:
    std::function<void()> action_;
};

} // namespace retro
