/*
 * Sends the skin's name to the icon channel when it differs from the last one sent. The
 * controller's changed signal also fires for other reasons, so sent_ filters out the repeats.
 */
#include "FollowSkinInDock.h"

#include "ChannelText.h"

#include "embed/MethodChannel.h"

#include <QObject>

#include <optional>

namespace {

class SkinIcon : public QObject {
public:
    SkinIcon(PlayerController& controller, embed::BinaryMessenger& messenger)
        : QObject(&controller), controller_(controller), channel_(messenger, "quaverlark/icon") {}

    void follow() {
        // An empty sent_ equals no skin, so the first call sends.
        if (sent_ == controller_.skin()) {
            return;
        }
        sent_ = controller_.skin();
        channel_.invokeMethod("setSkin", channelText(skinName(*sent_)));
    }

private:
    PlayerController& controller_;
    embed::MethodChannel channel_;
    std::optional<Skin> sent_;
};

} // namespace

void followSkinInDock(PlayerController& controller, embed::BinaryMessenger& messenger) {
    // Being a child of the controller, the object and its connection end with it.
    auto* icon = new SkinIcon(controller, messenger); // owned by the controller
    QObject::connect(&controller, &PlayerController::changed, icon, &SkinIcon::follow);
    icon->follow();
}
