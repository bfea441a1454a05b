#pragma once

#include "BinaryMessenger.h"
#include "MethodResult.h"
#include "StandardMethodCodec.h"

#include <functional>
#include <string>

namespace embed {

// A named channel of method calls over a messenger, with the standard method codec. All calls,
// handlers and responses run on the UI thread; a response always comes later, never inside
// invokeMethod.
class MethodChannel {
public:
    using ResponseCallback = std::function<void(const MethodResponse& response)>;
    using CallHandler = std::function<void(const MethodCall& call, const MethodResult& result)>;

    MethodChannel(BinaryMessenger& messenger, std::string name);
    // Removes the call handler this channel installed.
    ~MethodChannel();
    MethodChannel(const MethodChannel&) = delete;
    MethodChannel& operator=(const MethodChannel&) = delete;

    const std::string& name() const { return name_; }

    // Without a callback the call is sent without waiting: a missing handler on the other side is
    // ignored. With one, the callback gets the value, the error (also for a reply that cannot be
    // read), or NotImplemented (no handler, an unknown method).
    void invokeMethod(const std::string& method, const ChannelValue& arguments = {}, ResponseCallback onResponse = {});

    // Calls arriving from the other side go to the handler; an empty handler removes it. A call that
    // cannot be read is answered "not implemented"; a handler that throws answers with an error.
    void setMethodCallHandler(CallHandler handler);

    // The message handler that setMethodCallHandler installs, for a channel whose handler outlives
    // any one MethodChannel object.
    static BinaryMessageHandler callHandler(CallHandler handler);

private:
    BinaryMessenger& messenger_;
    std::string name_;
    bool handling_ = false;
};

} // namespace embed
