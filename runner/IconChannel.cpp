#include "IconChannel.h"

#include "SkinIcon.h"

#include <QWidget>

IconChannel::IconChannel(embed::BinaryMessenger& messenger, QWidget& window)
    : window_(window), channel_(messenger, "quaverlark/icon") {
    channel_.setMethodCallHandler([this](const embed::MethodCall& call, const embed::MethodResult& result) {
        const auto* skin = call.arguments.as<std::string>();
        if (call.method != "setSkin" || skin == nullptr) {
            result.notImplemented();
            return;
        }
        // The window system is handed every size again at each change: at start the skin is
        // usually the one the window already shows.
        const QIcon& icon = skinIcon(*skin == "retro");
        if (window_.windowIcon().cacheKey() != icon.cacheKey()) {
            window_.setWindowIcon(icon);
        }
        result.success();
    });
}
