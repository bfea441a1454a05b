#include "HelloWindow.h"

#include "HelloBody.h"
#include "UpdateHint.h"

#include "player/PlayerController.h"

namespace retro {

HelloWindow::HelloWindow(PlayerController& controller, QWidget* parent)
    : Window(new HelloBody, true, parent), controller_(controller), body_(static_cast<HelloBody*>(child())) {}

QString HelloWindow::text(const AppLocalizations& texts, const PlayerController& controller,
                          const std::optional<QString>& notice) {
    if (notice) {
        return *notice;
    }
    if (controller.message()) {
        return *controller.message();
    }
    if (std::optional<QString> hint = updateHint(texts, controller.updates())) {
        return *hint;
    }
    if (controller.queue().empty()) {
        return texts.mascotWelcome();
    }
    return controller.status().state == PlaybackState::playing ? texts.mascotEnjoy() : texts.mascotPressPlay();
}

void HelloWindow::sync(const AppLocalizations& texts, const std::optional<QString>& notice) {
    setTitle(texts.mascotTitle());
    body_->setText(text(texts, controller_, notice));
}

} // namespace retro
