#pragma once

#include "Tabs.h"
#include "View.h"
#include "Window.h"

#include "core/PlaylistInfo.h"

#include <optional>

class AppLocalizations;
class PlayerController;
class QStackedWidget;

namespace retro {

class LibraryView;
class PlaylistView;
class QueueView;

// The large window of the left column: the tabs, and under them the queue, the library or a playlist,
// titled after the view it shows.
class BrowserWindow : public Window {
public:
    BrowserWindow(PlayerController& controller, Tabs::Show show, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts, View view, const std::optional<PlaylistInfo>& playlist);

    Tabs* tabs() const { return tabs_; }
    QueueView* queueView() const { return queue_; }
    LibraryView* libraryView() const { return library_; }
    PlaylistView* playlistView() const { return playlist_; }
    // The view shown under the tabs.
    QWidget* shown() const;

private:
    BrowserWindow(PlayerController& controller, Tabs::Show show, QWidget* body, QWidget* parent);

    PlayerController& controller_;
    Tabs* tabs_;
    QStackedWidget* views_;
    QueueView* queue_;
    LibraryView* library_;
    PlaylistView* playlist_;
    std::optional<View> view_;
};

} // namespace retro
