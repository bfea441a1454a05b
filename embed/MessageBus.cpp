#include "MessageBus.h"

#include <QPointer>

namespace embed {

namespace {

void later(QObject* context, std::function<void()> work) {
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

} // namespace

MessageBus::MessageBus() {
    host_.peer = &app_;
    app_.peer = &host_;
}

void MessageBus::End::send(const std::string& channel, const Bytes& message, BinaryReply reply) {
    End* to = peer;
    later(&context_, [to, channel, message, reply = std::move(reply)] { to->deliver(channel, message, reply); });
}

void MessageBus::End::setMessageHandler(const std::string& channel, BinaryMessageHandler handler) {
    if (handler) {
        handlers_[channel] = std::move(handler);
    } else {
        handlers_.erase(channel);
    }
}

void MessageBus::End::deliver(const std::string& channel, const Bytes& message, BinaryReply reply) {
    QPointer<QObject> context(&context_);
    BinaryReply answer;
    if (reply) {
        // A handler may keep the answer past the bus (a dialog still open at shut-down): the guard
        // turns such a late answer into nothing.
        answer = [context, reply](const Bytes& bytes) {
            if (context) {
                later(context, [reply, bytes] { reply(bytes); });
            }
        };
    }
    auto found = handlers_.find(channel);
    if (found == handlers_.end()) {
        if (answer) {
            answer({});
        }
        return;
    }
    // Copied: the handler may replace itself while it runs.
    BinaryMessageHandler handler = found->second;
    if (!answer) {
        answer = [](const Bytes&) {};
    }
    handler(message, std::move(answer));
}

} // namespace embed
