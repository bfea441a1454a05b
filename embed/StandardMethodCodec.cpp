#include "StandardMethodCodec.h"

namespace embed {

namespace {

constexpr std::uint8_t envelopeSuccess = 0;
constexpr std::uint8_t envelopeError = 1;

void requireEnd(std::span<const std::uint8_t> message, std::size_t offset) {
    if (offset != message.size()) {
        throw CodecError("bytes left over after a method message");
    }
}

} // namespace

Bytes StandardMethodCodec::encodeCall(const MethodCall& call) {
    Bytes out;
    StandardMessageCodec::write(out, call.method);
    StandardMessageCodec::write(out, call.arguments);
    return out;
}

MethodCall StandardMethodCodec::decodeCall(std::span<const std::uint8_t> message) {
    std::size_t offset = 0;
    ChannelValue method = StandardMessageCodec::read(message, offset);
    ChannelValue arguments = StandardMessageCodec::read(message, offset);
    requireEnd(message, offset);
    const std::string* name = method.as<std::string>();
    if (name == nullptr) {
        throw CodecError("method call without a method name");
    }
    return {*name, std::move(arguments)};
}

Bytes StandardMethodCodec::encodeSuccess(const ChannelValue& value) {
    Bytes out{envelopeSuccess};
    StandardMessageCodec::write(out, value);
    return out;
}

Bytes StandardMethodCodec::encodeError(const MethodError& error) {
    Bytes out{envelopeError};
    StandardMessageCodec::write(out, error.code);
    StandardMessageCodec::write(out, error.message);
    StandardMessageCodec::write(out, error.details);
    return out;
}

MethodResponse StandardMethodCodec::decodeResponse(std::span<const std::uint8_t> reply) {
    if (reply.empty()) {
        return NotImplemented{};
    }
    std::size_t offset = 1;
    if (reply[0] == envelopeSuccess) {
        ChannelValue value = StandardMessageCodec::read(reply, offset);
        requireEnd(reply, offset);
        return value;
    }
    if (reply[0] != envelopeError) {
        throw CodecError("unknown reply envelope");
    }
    ChannelValue code = StandardMessageCodec::read(reply, offset);
    ChannelValue message = StandardMessageCodec::read(reply, offset);
    ChannelValue details = StandardMessageCodec::read(reply, offset);
    requireEnd(reply, offset);
    const std::string* codeText = code.as<std::string>();
    const std::string* messageText = message.as<std::string>();
    if (codeText == nullptr || (messageText == nullptr && !message.isNull())) {
        throw CodecError("malformed error reply");
    }
    return MethodError{*codeText, messageText != nullptr ? *messageText : std::string(), std::move(details)};
}

} // namespace embed
