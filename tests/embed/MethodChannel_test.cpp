#include "embed/MessageBus.h"
#include "embed/MethodChannel.h"

#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

using namespace embed;
using qz::test::processUntil;

namespace {

class MethodChannelTest : public ::testing::Test {
protected:
    // Invokes and waits for the response.
    MethodResponse call(MethodChannel& channel, const std::string& method, const ChannelValue& arguments = {}) {
        std::optional<MethodResponse> response;
        channel.invokeMethod(method, arguments, [&](const MethodResponse& r) { response = r; });
        EXPECT_TRUE(processUntil([&] { return response.has_value(); }));
        return response.value_or(NotImplemented{});
    }

    MessageBus bus;
    MethodChannel host{bus.hostMessenger(), "quaverlark/test"};
    MethodChannel app{bus.appMessenger(), "quaverlark/test"};
};

void echo(const MethodCall& call, const MethodResult& result) {
    if (call.method == "echo") {
        result.success(call.arguments);
    } else {
        result.notImplemented();
    }
}

const ChannelValue everyKind = ChannelMap{
    {"null", ChannelValue()},
    {"booleans", ChannelList{true, false}},
    {"int32", std::numeric_limits<std::int32_t>::min()},
    {"int64", std::int64_t{5'000'000'000}},
    {"int64 that fits 32 bits", std::int64_t{1}},
    {"doubles", ChannelList{4.0, 0.1, -1e300}},
    {"texts", ChannelList{"", "Canale 10 \u00B7 batteria"}},
    {"nested", ChannelList{ChannelMap{{"labels", ChannelMap{{"play", "Play"}}}}}},
};

TEST_F(MethodChannelTest, RoundTripsInBothDirectionsExactly) {
    host.setMethodCallHandler(echo);
    app.setMethodCallHandler(echo);
    for (MethodChannel* caller : {&app, &host}) {
        const MethodResponse response = call(*caller, "echo", everyKind);
        ASSERT_TRUE(std::holds_alternative<ChannelValue>(response));
        EXPECT_TRUE(std::get<ChannelValue>(response) == everyKind);
    }
}

TEST_F(MethodChannelTest, UnknownMethodOrNoHandlerIsNotImplemented) {
    EXPECT_TRUE(std::holds_alternative<NotImplemented>(call(app, "echo")));
    host.setMethodCallHandler(echo);
    EXPECT_TRUE(std::holds_alternative<NotImplemented>(call(app, "setSkin", "retro")));
    // A handler that lets its result go unanswered does not leave the caller waiting.
    host.setMethodCallHandler([](const MethodCall&, const MethodResult&) {});
    EXPECT_TRUE(std::holds_alternative<NotImplemented>(call(app, "echo")));
}

TEST_F(MethodChannelTest, DeliversCallsAndRepliesLaterOnTheEventLoop) {
    bool handled = false;
    bool answered = false;
    bool answeredInsideHandler = false;
    host.setMethodCallHandler([&](const MethodCall& c, const MethodResult& result) {
        handled = true;
        result.success(c.arguments);
        answeredInsideHandler = answered;
    });
    app.invokeMethod("echo", true, [&](const MethodResponse&) { answered = true; });
    EXPECT_FALSE(handled);
    EXPECT_TRUE(processUntil([&] { return answered; }));
    EXPECT_TRUE(handled);
    EXPECT_FALSE(answeredInsideHandler);
}

TEST_F(MethodChannelTest, HandlerMayAnswerLaterAndOnlyTheFirstAnswerCounts) {
    std::optional<MethodResult> kept;
    host.setMethodCallHandler([&](const MethodCall&, const MethodResult& result) { kept = result; });
    std::vector<MethodResponse> responses;
    app.invokeMethod("openFiles", {}, [&](const MethodResponse& r) { responses.push_back(r); });
    ASSERT_TRUE(processUntil([&] { return kept.has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(responses.empty());

    kept->success(ChannelList{"/music/a.mod"});
    kept->error("late");
    kept.reset();
    ASSERT_TRUE(processUntil([&] { return !responses.empty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(responses.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<ChannelValue>(responses[0]));
    EXPECT_TRUE(std::get<ChannelValue>(responses[0]) == ChannelValue(ChannelList{"/music/a.mod"}));
}

TEST_F(MethodChannelTest, ErrorRepliesAndThrowingHandlersReachTheCallerAsErrors) {
    host.setMethodCallHandler([](const MethodCall& c, const MethodResult& result) {
        if (c.method == "throw") {
            throw std::runtime_error("broken");
        }
        result.error("denied", "no dialog", std::int32_t{7});
    });
    const MethodResponse refused = call(app, "openFolder");
    ASSERT_TRUE(std::holds_alternative<MethodError>(refused));
    EXPECT_EQ(std::get<MethodError>(refused).code, "denied");
    EXPECT_EQ(std::get<MethodError>(refused).message, "no dialog");
    EXPECT_TRUE(std::get<MethodError>(refused).details == ChannelValue(std::int32_t{7}));

    const MethodResponse thrown = call(app, "throw");
    ASSERT_TRUE(std::holds_alternative<MethodError>(thrown));
    EXPECT_EQ(std::get<MethodError>(thrown).message, "broken");
}

TEST_F(MethodChannelTest, MessagesWithoutWaitingReachTheHandlerOrAreDropped) {
    // No handler yet: dropped without any failure.
    app.invokeMethod("update", ChannelMap{{"visible", false}});
    QCoreApplication::processEvents();

    std::vector<MethodCall> received;
    host.setMethodCallHandler([&](const MethodCall& c, const MethodResult& result) {
        received.push_back(c);
        result.success();
    });
    app.invokeMethod("setSkin", "retro");
    ASSERT_TRUE(processUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received[0].method, "setSkin");
    EXPECT_TRUE(received[0].arguments == ChannelValue("retro"));
}

TEST_F(MethodChannelTest, ChannelsWithTheSameNameAtOneEndShareTheHandlerUntilItsOwnerGoes) {
    {
        MethodChannel other(bus.hostMessenger(), "quaverlark/test");
        other.setMethodCallHandler(echo);
        ASSERT_TRUE(std::holds_alternative<ChannelValue>(call(app, "echo", 1.0)));
    }
    EXPECT_TRUE(std::holds_alternative<NotImplemented>(call(app, "echo", 1.0)));
}

TEST(MessageBus, DropsWhatIsStillQueuedWhenItGoes) {
    bool answered = false;
    bool handled = false;
    {
        MessageBus bus;
        bus.hostMessenger().setMessageHandler("c", [&](const Bytes&, BinaryReply reply) {
            handled = true;
            reply({1});
        });
        bus.appMessenger().send("c", {0}, [&](const Bytes&) { answered = true; });
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(handled);
    EXPECT_FALSE(answered);
}

} // namespace
