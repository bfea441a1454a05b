#pragma once

#include "View.h"

#include "core/PlaylistInfo.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class AppLocalizations;
class PlayerController;

namespace retro {

class Tab;

// The browser window's tabs: the queue, the library, and the menu of saved playlists.
class Tabs : public QWidget {
public:
    using Show = std::function<void(View, std::optional<std::int64_t>)>;

    Tabs(PlayerController& controller, Show show, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts, View view, const std::optional<PlaylistInfo>& playlist);

    Tab* queueTab() const { return queue_; }
    Tab* libraryTab() const { return library_; }
    Tab* playlistsTab() const { return playlists_; }
    QMenu* menu() const { return menu_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fillMenu(QMenu& menu);

    PlayerController& controller_;
    Show show_;
    View view_ = View::queue;
    std::optional<std::int64_t> playlist_;
    Tab* queue_;
    Tab* library_;
    Tab* playlists_;
    QPointer<QMenu> menu_;
};

} // namespace retro
