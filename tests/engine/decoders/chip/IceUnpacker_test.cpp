#include "decoders/chip/IceUnpacker.h"

#include "SndhFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace qz {
namespace {

using test::IceWriter;

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// Streams made by hand, described from the end of the data.
TEST(IceUnpacker, LiteralsAndCopiesRebuildTheData) {
    const auto raw = bytesOf("ABCDEFABCDEFxyxyxyzzzzzzzzQuaverlark");
    IceWriter w;
    w.literals(raw, 25, raw.size()); // "zQuaverlark"
    w.match(7, 1);                   // the z seven times more, each from the byte just written
    w.literals(raw, 16, 18);         // "xy"
    w.match(2, 2);                   // "xy" again, the short form
    w.noLiterals();
    w.match(2, 2);
    w.literals(raw, 6, 12); // "ABCDEF"
    w.match(6, 6);          // and again
    w.noLiterals();
    const auto packed = w.finish(raw.size());
    EXPECT_EQ(unpackIce(packed, 1000), raw);

    const auto sndh = test::makeSndh(test::toneReplay("TC50"));
    EXPECT_EQ(unpackIce(test::packIceLiterals(sndh), 1u << 20), sndh);
}

TEST(IceUnpacker, BrokenStreamsAreRefused) {
    const auto raw = bytesOf("ABCDEFABCDEF");
    IceWriter w;
    w.literals(raw, 6, 12);
    w.match(6, 6);
    w.noLiterals();
    const auto good = w.finish(raw.size());
    ASSERT_EQ(unpackIce(good, 100), raw);

    auto cut = good;
    cut.erase(cut.begin() + 14);
    cut[7] = static_cast<std::uint8_t>(cut.size());
    auto longer = good;
    longer[11] += 1; // one byte more than the stream makes
    auto tooFar = good;
    tooFar[11] = 7; // the copy would reach past the end
    auto picture = good;
    picture[12] |= 0x08; // bit 21 of 21, in the last bit byte read: a picture follows
    const std::vector<std::uint8_t> broken[] = {cut, longer, tooFar, picture, {good.begin(), good.end() - 1}};
    for (std::size_t i = 0; i < std::size(broken); ++i) {
        EXPECT_FALSE(unpackIce(broken[i], 100)) << i;
    }
    EXPECT_FALSE(unpackIce(good, 11)) << "beyond the limit";
}

} // namespace
} // namespace qz
