#pragma once

#include "RetroSkinState.h"

#include <QWidget>

#include <chrono>

class FileDrop;
class PlayerController;
class QScrollArea;
class QVBoxLayout;

namespace retro {

class BrowserWindow;
class DropOverlay;
class HelloWindow;
class InfoWindow;
class MenuBar;
class NowPlayingWindow;
class OutputWindow;
class ScopeWindow;
class VividtoneWindow;

// The retro skin's root: the menu bar over a desk of windows, in three columns on windows at least
// 1100 px wide inside the margin and in one scrolling column below that. Built once; every
// notification of the controller and every change of the skin's state syncs what is shown. Files
// dragged over the window bring up the drop overlay, and dropped ones are added.
class RetroSkin : public QWidget {
public:
    static constexpr int margin = 24;
    static constexpr int gap = 24;
    static constexpr int wideWidth = 1100;
    static constexpr int sideWidth = 260;
    // The least heights of the windows that fill their columns on the wide desk: a few rows of the
    // list, two readable traces, and the mascot with its title.
    static constexpr int leastBrowserHeight = 240;
    static constexpr int leastScopeHeight = 200;
    static constexpr int leastHelloHeight = 120;

    explicit RetroSkin(PlayerController& controller, QWidget* parent = nullptr,
                       std::chrono::milliseconds noticeTime = RetroSkinState::noticeTime);
    ~RetroSkin() override;

    void sync();
    RetroSkinState& state() { return state_; }
    bool wide() const { return wide_; }

    MenuBar* menuBar() const { return menuBar_; }
    NowPlayingWindow* nowPlaying() const { return nowPlaying_; }
    BrowserWindow* browser() const { return browser_; }
    ScopeWindow* scope() const { return scope_; }
    InfoWindow* info() const { return info_; }
    VividtoneWindow* vividtone() const { return vividtone_; }
    OutputWindow* output() const { return output_; }
    HelloWindow* hello() const { return hello_; }
    DropOverlay* dropOverlay() const { return dropOverlay_; }
    FileDrop* fileDrop() const { return drop_; }
    // The desk on wide and on narrow windows.
    QScrollArea* widePage() const { return widePage_; }
    QScrollArea* narrowPage() const { return narrowPage_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Places the windows for the width; whether anything moved.
    bool arrange();

    PlayerController& controller_;
    RetroSkinState state_;
    DropOverlay* dropOverlay_;
    MenuBar* menuBar_;
    NowPlayingWindow* nowPlaying_;
    BrowserWindow* browser_;
    ScopeWindow* scope_;
    InfoWindow* info_;
    VividtoneWindow* vividtone_;
    OutputWindow* output_;
    HelloWindow* hello_;
    QScrollArea* widePage_;
    std::array<QVBoxLayout*, 3> wideColumns_{};
    QScrollArea* narrowPage_;
    QVBoxLayout* narrowColumn_;
    FileDrop* drop_;
    bool wide_ = true;
    bool arranged_ = false;
};

} // namespace retro
