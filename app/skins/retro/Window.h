#pragma once

#include "Box.h"

namespace retro {

class TitleBar;

// A window of the desk: a paper box in an ink border with a hard shadow 4 pixels right and down, the
// striped title bar on top and the child below. With expand the child takes the window's height;
// without it the window is as tall as the child wants. A panel inside the main window, not a
// top-level one.
class Window : public Box {
public:
    static constexpr int shadowOffset = 4;
    // What the border and title bar add to the child's height.
    static constexpr int chrome = 2 + 32 + 2;

    Window(QWidget* child, bool expand, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    TitleBar* titleBar() const { return titleBar_; }
    QWidget* child() const { return child_; }

private:
    TitleBar* titleBar_;
    QWidget* child_;
};

} // namespace retro
