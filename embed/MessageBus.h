#pragma once

#include "BinaryMessenger.h"

#include <QObject>

#include <map>
#include <string>

namespace embed {

// The two connected messengers of one process: what the host end sends reaches the handlers of the
// application end and the other way round. Deliveries are queued on the thread that created the bus
// (the UI thread); those still queued when the bus goes are dropped.
class MessageBus {
public:
    MessageBus();
    MessageBus(const MessageBus&) = delete;
    MessageBus& operator=(const MessageBus&) = delete;

    BinaryMessenger& hostMessenger() { return host_; }
    BinaryMessenger& appMessenger() { return app_; }

private:
    class End : public BinaryMessenger {
    public:
        explicit End(QObject& context) : context_(context) {}
        void send(const std::string& channel, const Bytes& message, BinaryReply reply) override;
        void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;
        void deliver(const std::string& channel, const Bytes& message, BinaryReply reply);

        End* peer = nullptr;

    private:
        QObject& context_;
        std::map<std::string, BinaryMessageHandler> handlers_;
    };

    QObject context_;
    End host_{context_};
    End app_{context_};
};

} // namespace embed
