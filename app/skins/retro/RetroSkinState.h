#pragma once

#include "View.h"

#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class PlayerController;
class QWidget;

namespace retro {

// The retro skin's own state: the browser's view and the notice in the mascot's bubble. Nothing of it
// is saved: the skin always opens on the queue. UI thread only.
class RetroSkinState {
public:
    static constexpr std::chrono::milliseconds noticeTime{4000};

    // `onChange` runs after every change; `context` finds the catalogue for the drop's notice.
    RetroSkinState(PlayerController& controller, QWidget* context, std::function<void()> onChange,
                   std::chrono::milliseconds noticeDuration = noticeTime);

    View view() const { return view_; }
    std::optional<std::int64_t> playlist() const { return playlist_; }
    const std::optional<QString>& notice() const { return notice_; }
    // A playlist view whose playlist is gone shows the queue, and comes back when the playlist does.
    View shownView() const;
    // The shown playlist's id, when the playlist exists.
    std::optional<std::int64_t> shownPlaylist() const;

    // Choosing the library while it shows takes the browser back to the root folder.
    void show(View view, std::optional<std::int64_t> playlist = std::nullopt);
    // Adds the paths, opens the last imported playlist when only playlists came, and says what happened.
    void dropped(const QStringList& paths);
    // Shows the text for the notice time from now, replacing any notice shown.
    void sayNotice(const QString& text);

private:
    void rebuild();

    PlayerController& controller_;
    QWidget* context_;
    std::function<void()> rebuild_;
    View view_ = View::queue;
    std::optional<std::int64_t> playlist_;
    std::optional<QString> notice_;
    QTimer noticeTimer_;
};

} // namespace retro
