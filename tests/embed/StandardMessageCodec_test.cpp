#include "embed/StandardMessageCodec.h"
#include "embed/StandardMethodCodec.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace embed;

namespace {

ChannelValue roundTrip(const ChannelValue& value) {
    return StandardMessageCodec::decode(StandardMessageCodec::encode(value));
}

struct ValueCase {
    const char* label;
    ChannelValue value;
};

TEST(StandardMessageCodec, KeepsEveryKindOfValueExactly) {
    const ValueCase cases[] = {
        {"null", ChannelValue()},
        {"true", true},
        {"false", false},
        {"int32 zero", std::int32_t{0}},
        {"int32 min", std::numeric_limits<std::int32_t>::min()},
        {"int32 max", std::numeric_limits<std::int32_t>::max()},
        {"int64 small", std::int64_t{7}},
        {"int64 large", std::int64_t{1} << 40},
        {"int64 min", std::numeric_limits<std::int64_t>::min()},
        {"double integral", 4.0},
        {"double", -0.125},
        {"empty text", ""},
        {"text", "Voce 1 \u00B7 sinistra \u97F3"},
        {"text of 300 bytes", std::string(300, 'a')},
        {"text of 70000 bytes", std::string(70000, 'b')},
        {"empty list", ChannelList{}},
        {"mixed list", ChannelList{ChannelValue(), true, std::int32_t{3}, 2.5, "x", ChannelList{std::int64_t{9}}}},
        {"map in insertion order",
         ChannelMap{{"visible", true}, {"title", "t"}, {"volume", 0.5}, {"labels", ChannelMap{{"idle", "-"}}}}},
        {"map with a non-text key", ChannelMap{{std::int32_t{1}, "one"}}},
        {"list of 300 values", ChannelList(300, ChannelValue(1.0))},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.label);
        const ChannelValue back = roundTrip(c.value);
        EXPECT_EQ(back.index(), c.value.index());
        EXPECT_TRUE(back == c.value);
    }
}

TEST(StandardMessageCodec, KeepsIntegersAndDoublesApart) {
    EXPECT_NE(roundTrip(std::int32_t{4}).as<std::int32_t>(), nullptr);
    EXPECT_NE(roundTrip(std::int64_t{4}).as<std::int64_t>(), nullptr);
    EXPECT_NE(roundTrip(4.0).as<double>(), nullptr);
    EXPECT_FALSE(ChannelValue(std::int32_t{4}) == ChannelValue(4.0));
    EXPECT_FALSE(ChannelValue(std::int32_t{4}) == ChannelValue(std::int64_t{4}));
}

TEST(StandardMessageCodec, WritesTheStandardWireFormat) {
    struct WireCase {
        const char* label;
        ChannelValue value;
        Bytes bytes;
    };
    const WireCase cases[] = {
        {"null", ChannelValue(), {0}},
        {"booleans", ChannelList{true, false}, {12, 2, 1, 2}},
        {"int32", std::int32_t{-2}, {3, 0xfe, 0xff, 0xff, 0xff}},
        {"int64", std::int64_t{1} << 32, {4, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"double aligned to 8", ChannelList{1.0}, {12, 1, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f}},
        {"text", "h\u00E9", {7, 3, 'h', 0xc3, 0xa9}},
        {"map", ChannelMap{{"a", ChannelValue()}}, {13, 1, 7, 1, 'a', 0}},
    };
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(StandardMessageCodec::encode(c.value), c.bytes);
    }
    const Bytes longText = StandardMessageCodec::encode(std::string(300, 'x'));
    EXPECT_EQ(Bytes(longText.begin(), longText.begin() + 4), (Bytes{7, 254, 0x2c, 0x01}));
    const Bytes hugeText = StandardMessageCodec::encode(std::string(70000, 'x'));
    EXPECT_EQ(Bytes(hugeText.begin(), hugeText.begin() + 6), (Bytes{7, 255, 0x70, 0x11, 0x01, 0x00}));
}

TEST(StandardMessageCodec, RefusesMalformedMessages) {
    const struct {
        const char* label;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"unknown type", {99}},
        {"truncated int32", {3, 1, 0}},
        {"text longer than the message", {7, 5, 'a'}},
        {"list missing elements", {12, 2, 1}},
        {"bytes left over", {1, 1}},
        {"double without its padding", {6, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_THROW(StandardMessageCodec::decode(c.bytes), CodecError);
    }
}

TEST(StandardMethodCodec, CarriesCallsAndReplies) {
    const MethodCall call{"update", ChannelMap{{"visible", false}}};
    const MethodCall decoded = StandardMethodCodec::decodeCall(StandardMethodCodec::encodeCall(call));
    EXPECT_EQ(decoded.method, "update");
    EXPECT_TRUE(decoded.arguments == call.arguments);

    const MethodResponse success = StandardMethodCodec::decodeResponse(StandardMethodCodec::encodeSuccess(2.5));
    ASSERT_TRUE(std::holds_alternative<ChannelValue>(success));
    EXPECT_TRUE(std::get<ChannelValue>(success) == ChannelValue(2.5));

    const MethodResponse failure =
        StandardMethodCodec::decodeResponse(StandardMethodCodec::encodeError({"busy", "scansione in corso", 3.0}));
    ASSERT_TRUE(std::holds_alternative<MethodError>(failure));
    EXPECT_EQ(std::get<MethodError>(failure).code, "busy");
    EXPECT_EQ(std::get<MethodError>(failure).message, "scansione in corso");
    EXPECT_TRUE(std::get<MethodError>(failure).details == ChannelValue(3.0));

    EXPECT_TRUE(std::holds_alternative<NotImplemented>(StandardMethodCodec::decodeResponse({})));
}

TEST(StandardMethodCodec, RefusesMalformedCallsAndReplies) {
    EXPECT_THROW(StandardMethodCodec::decodeCall(StandardMessageCodec::encode(std::int32_t{1})), CodecError);
    Bytes numberAsName = StandardMessageCodec::encode(std::int32_t{1});
    numberAsName.push_back(0);
    EXPECT_THROW(StandardMethodCodec::decodeCall(numberAsName), CodecError);
    EXPECT_THROW(StandardMethodCodec::decodeResponse(Bytes{2, 0}), CodecError);
    EXPECT_THROW(StandardMethodCodec::decodeResponse(Bytes{1, 3, 1, 0, 0, 0, 0, 0}), CodecError);
}

} // namespace
