#pragma once

#include "StandardMessageCodec.h"

#include <string>
#include <variant>

namespace embed {

struct MethodCall {
    std::string method;
    ChannelValue arguments;
};

struct MethodError {
    std::string code;
    std::string message;
    ChannelValue details;
};

// The method was not handled on the other side: no handler on the channel, or it did not know the
// method.
struct NotImplemented {};

using MethodResponse = std::variant<ChannelValue, MethodError, NotImplemented>;

// Method calls and their replies over the standard message codec. A call is the method name and one
// argument value; a reply is an envelope (0 and the value, or 1 and code, message and details), and
// an empty reply means "not implemented".
class StandardMethodCodec {
public:
    static Bytes encodeCall(const MethodCall& call);
    static MethodCall decodeCall(std::span<const std::uint8_t> message);

    static Bytes encodeSuccess(const ChannelValue& value);
    static Bytes encodeError(const MethodError& error);
    static MethodResponse decodeResponse(std::span<const std::uint8_t> reply);
};

} // namespace embed
