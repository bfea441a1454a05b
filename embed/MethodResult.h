#pragma once

#include "BinaryMessenger.h"
#include "StandardMethodCodec.h"

#include <memory>

namespace embed {

// The answer to one incoming method call. Copies share one answer: the first of success, error or
// notImplemented is sent and later ones are ignored. When the last copy goes without an answer the
// caller gets "not implemented", so it never waits forever.
class MethodResult {
public:
    explicit MethodResult(BinaryReply reply);

    void success(const ChannelValue& value = {}) const;
    void error(const std::string& code, const std::string& message = {}, const ChannelValue& details = {}) const;
    void notImplemented() const;

private:
    class Pending;
    std::shared_ptr<Pending> pending_;
};

} // namespace embed
