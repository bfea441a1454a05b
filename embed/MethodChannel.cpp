/*
 * Carries method calls and their responses as encoded bytes over one named channel of a messenger.
 * An outgoing call is encoded and sent, and its reply is decoded before the callback sees it; an
 * incoming message is decoded, given to the call handler and answered through a MethodResult. The
 * destructor may still use the messenger, so that must outlive a channel with a handler.
 */
#include "MethodChannel.h"

namespace embed {

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

MethodChannel::~MethodChannel() {
    // A channel that only sends must not remove a handler that another object installed under the
    // same name.
    if (handling_) {
        messenger_.setMessageHandler(name_, {});
    }
}

void MethodChannel::invokeMethod(const std::string& method, const ChannelValue& arguments,
                                 ResponseCallback onResponse) {
    Bytes message = StandardMethodCodec::encodeCall({method, arguments});
    if (!onResponse) {
        messenger_.send(name_, message);
        return;
    }
    // Captures only the callback, not the channel, so a reply may arrive after the channel is
    // gone.
    messenger_.send(name_, message, [onResponse = std::move(onResponse)](const Bytes& reply) {
        MethodResponse response;
        try {
            response = StandardMethodCodec::decodeResponse(reply);
        } catch (const CodecError& e) {
            response = MethodError{"malformed-reply", e.what(), {}};
        }
        onResponse(response);
    });
}

void MethodChannel::setMethodCallHandler(CallHandler handler) {
    handling_ = static_cast<bool>(handler);
    if (!handler) {
        messenger_.setMessageHandler(name_, {});
        return;
    }
    messenger_.setMessageHandler(name_, callHandler(std::move(handler)));
}

BinaryMessageHandler MethodChannel::callHandler(CallHandler handler) {
    return [handler = std::move(handler)](const Bytes& message, BinaryReply reply) {
        MethodResult result(std::move(reply));
        MethodCall call;
        try {
            call = StandardMethodCodec::decodeCall(message);
        } catch (const CodecError&) {
            // A message that cannot be decoded is answered here and never reaches the handler.
            result.notImplemented();
            return;
        }
        try {
            handler(call, result);
        } catch (const std::exception& e) {
            // Nothing may unwind into the event loop; the caller learns of it as an error reply.
            result.error("exception", e.what());
        }
    };
}

} // namespace embed
