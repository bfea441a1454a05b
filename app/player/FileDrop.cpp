/*
 * Lays a child and an overlay over the same area and turns calls on the drop channel into overlay
 * changes and dropped paths. All views share one channel handler, which looks up activeDrop at the
 * time of the call; a new view takes that place over.
 */
#include "FileDrop.h"

#include "ChannelText.h"

#include "embed/MethodChannel.h"
#include "embed/MethodResult.h"

#include <stdexcept>

namespace {

const std::string dropChannel = "quaverlark/drop";

FileDrop* activeDrop = nullptr;

} // namespace

FileDrop::FileDrop(embed::BinaryMessenger& messenger, std::function<void(const QStringList&)> onDrop, QWidget* overlay,
                   QWidget* child, QWidget* parent)
    : QWidget(parent), messenger_(messenger), onDrop_(std::move(onDrop)), overlay_(overlay), child_(child) {
    child_->setParent(this);
    overlay_->setParent(this);
    overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay_->hide();
    activeDrop = this;
    // Captures no view, so a call that arrives when none is active is just answered with success.
    const auto toActiveDrop = [](const embed::MethodCall& call, const embed::MethodResult& result) {
        if (activeDrop != nullptr) {
            activeDrop->handle(call);
        }
        result.success();
    };
    messenger_.setMessageHandler(dropChannel, embed::MethodChannel::callHandler(toActiveDrop));
}

FileDrop::~FileDrop() {
    // An older view that dies after a newer one was made must leave the newer one's registration
    // alone.
    if (activeDrop == this) {
        activeDrop = nullptr;
        messenger_.setMessageHandler(dropChannel, {});
    }
}

FileDrop* FileDrop::active() {
    return activeDrop;
}

void FileDrop::handle(const embed::MethodCall& call) {
    if (call.method == "enter") {
        setDragging(true);
    } else if (call.method == "exit") {
        setDragging(false);
    } else if (call.method == "drop") {
        // Comes before the check, so the overlay goes even when the argument is refused.
        setDragging(false);
        if (!call.arguments.isNull() && call.arguments.as<embed::ChannelList>() == nullptr) {
            throw std::invalid_argument("drop: the paths are no list");
        }
        if (const QStringList paths = textsOf(call.arguments); !paths.isEmpty() && onDrop_) {
            onDrop_(paths);
        }
    }
}

void FileDrop::setDragging(bool dragging) {
    dragging_ = dragging;
    overlay_->setVisible(dragging);
    if (dragging) {
        // Overlay and child are siblings; raising puts the overlay in front.
        overlay_->raise();
    }
}

void FileDrop::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    child_->setGeometry(rect());
    overlay_->setGeometry(rect());
}
