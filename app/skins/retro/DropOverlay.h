#pragma once

#include <QWidget>

class AppLocalizations;
class TextView;

namespace retro {

class Window;

// What covers the skin while files are dragged over it: a screen of ink dots and, in the middle, a
// window that says where dropped files go.
class DropOverlay : public QWidget {
public:
    explicit DropOverlay(QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);
    Window* window() const { return window_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Window* window_;
    TextView* title_;
    TextView* hint_;
};

} // namespace retro
