#include "MethodResult.h"

namespace embed {

class MethodResult::Pending {
public:
    explicit Pending(BinaryReply reply) : reply_(std::move(reply)) {}
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() { answer({}); }

    void answer(const Bytes& bytes) {
        if (reply_) {
            BinaryReply reply = std::move(reply_);
            reply_ = nullptr;
            reply(bytes);
        }
    }

private:
    BinaryReply reply_;
};

MethodResult::MethodResult(BinaryReply reply) : pending_(std::make_shared<Pending>(std::move(reply))) {}

void MethodResult::success(const ChannelValue& value) const {
    pending_->answer(StandardMethodCodec::encodeSuccess(value));
}

void MethodResult::error(const std::string& code, const std::string& message, const ChannelValue& details) const {
    pending_->answer(StandardMethodCodec::encodeError({code, message, details}));
}

void MethodResult::notImplemented() const {
    pending_->answer({});
}

} // namespace embed
