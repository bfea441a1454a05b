#include "embed/AppEntry.h"
#include "embed/ViewHost.h"

#include <QWidget>

#include <memory>

namespace {

// Stands in for the skins until they exist: the dark background both of them start from.
std::unique_ptr<QWidget> placeholderRootView() {
    auto view = std::make_unique<QWidget>();
    view->setObjectName("quaverlark-root");
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QColor(0x0C, 0x0B, 0x10));
    view->setPalette(palette);
    return view;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int
quaverlark_app_start(embed::ViewHost* host, embed::BinaryMessenger*, int, const char* const*) noexcept {
    static_assert(std::is_same_v<decltype(quaverlark_app_start), embed::AppStartFunction>);
    try {
        host->setRootView(placeholderRootView());
        return 0;
    } catch (...) {
        return 1;
    }
}
