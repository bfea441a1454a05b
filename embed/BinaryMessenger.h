#pragma once

#include "StandardMessageCodec.h"

#include <functional>
#include <string>

namespace embed {

// Called with the other side's answer; an empty answer means nobody handled the message.
using BinaryReply = std::function<void(const Bytes& reply)>;
// Receives one message and answers it through the reply, at once or later, exactly once.
using BinaryMessageHandler = std::function<void(const Bytes& message, BinaryReply reply)>;

// One end of the byte channel between the runner and the application. Everything runs on the UI
// thread: messages reach the other end's handler later, never inside send(), and replies come back
// the same way.
class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;

    // Sends on a named channel. Without a reply callback nobody waits, and a channel without a
    // handler on the other end drops the message; with one, that case answers empty.
    virtual void send(const std::string& channel, const Bytes& message, BinaryReply reply = {}) = 0;

    // Installs the handler for messages arriving on a channel at this end, replacing any earlier
    // one; an empty handler removes it.
    virtual void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

} // namespace embed
