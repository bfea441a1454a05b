#include "skins/SeenSync.h"

#include "player/PlayerController.h"

#include <QEvent>

SeenSync::SeenSync(PlayerController& controller, QWidget& view, std::function<void()> sync)
    : QObject(&view), view_(view), sync_(std::move(sync)) {
    connect(&controller, &PlayerController::changed, this, [this] {
        if (seen()) {
            sync_();
        }
    });
    view_.installEventFilter(this);
}

bool SeenSync::seen() const {
    return view_.isVisible() && !view_.window()->isMinimized();
}

bool SeenSync::eventFilter(QObject* watched, QEvent* event) {
    // The view may be shown in another window than the one it was made in.
    if (watched == &view_ && event->type() == QEvent::Show && window_ != view_.window()) {
        if (window_) {
            window_->removeEventFilter(this);
        }
        window_ = view_.window();
        if (window_ != &view_) {
            window_->installEventFilter(this);
        }
    }
    if (watched == window_ && event->type() == QEvent::WindowStateChange && seen()) {
        sync_();
    }
    return false;
}
