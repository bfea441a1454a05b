#include "decoders/chip/SndhFile.h"

#include <gtest/gtest.h>

#include <string>

namespace qz {
namespace {

// Branches, "SNDH", then the header text as given (NULs written as \0) and a little code.
std::vector<std::uint8_t> withHeader(const std::string& header) {
    std::vector<std::uint8_t> bytes = {0x60, 0x00, 0x00, 0x1A, 0x60, 0x00, 0x00, 0x18, 0x60, 0x00, 0x00, 0x16};
    bytes.insert(bytes.end(), {'S', 'N', 'D', 'H'});
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), {0x4E, 0x75, 0x4E, 0x75});
    return bytes;
}

using namespace std::string_literals;

TEST(SndhFile, TagsAreRead) {
    const auto file = readSndhFile(withHeader("TITLGreat Tune\0COMMSome One\0RIPPA Ripper\0CONVA Converter\0"
                                              "YEAR1991\0##03\0!#02\0TA120\0TIME\0\x0A\0\0\x01\x2C"
                                              "FRMS\0\0\0\0\0\0\x01\x2C\0\0\0\0HDNS"s));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->title, "Great Tune");
    EXPECT_EQ(file->composer, "Some One");
    EXPECT_EQ(file->ripper, "A Ripper");
    EXPECT_EQ(file->converter, "A Converter");
    EXPECT_EQ(file->year, "1991");
    EXPECT_EQ(file->subsongs, 3);
    EXPECT_EQ(file->defaultSubsong, 2);
    EXPECT_EQ(file->timer, 'A');
    EXPECT_EQ(file->rate, 120);
    EXPECT_EQ(file->seconds, (std::vector<std::uint32_t>{10, 0, 300}));
    EXPECT_EQ(file->frames, (std::vector<std::uint32_t>{0, 300, 0}));
    // Replay calls before seconds; neither gives 0.
    EXPECT_DOUBLE_EQ(file->duration(1), 10.0);
    EXPECT_DOUBLE_EQ(file->duration(2), 2.5);
    EXPECT_DOUBLE_EQ(file->duration(3), 300.0);
    EXPECT_DOUBLE_EQ(file->duration(4), 0.0);
}

TEST(SndhFile, TimersDefaultsAndLimits) {
    const struct {
        std::string header;
        char timer;
        double rate;
        std::int32_t subsongs;
    } cases[] = {
        {"HDNS", 'V', 50, 1},
        {"TC200\0HDNS"s, 'C', 200, 1},
        {"TD7000\0HDNS"s, 'D', 7000, 1},
        {"!V60\0HDNS"s, 'V', 60, 1},
        {"TB0\0TC99999\0HDNS"s, 'V', 50, 1}, // out of range: the default stays
        {"##00\0HDNS"s, 'V', 50, 1},
        {"junk\x01\x02##04\0HDNSTC200\0"s, 'V', 50, 4}, // unknown bytes skipped, nothing after HDNS
        {"TITLNo end\0TC100\0"s, 'C', 100, 1},          // no HDNS: the header ends with the file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        const auto file = readSndhFile(withHeader(c.header));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->timer, c.timer);
        EXPECT_EQ(file->rate, c.rate);
        EXPECT_EQ(file->subsongs, c.subsongs);
    }
    EXPECT_FALSE(readSndhFile(std::vector<std::uint8_t>(64, 0)));
    std::vector<std::uint8_t> cut = withHeader("TITLno terminator");
    cut.resize(cut.size() - 4);
    ASSERT_TRUE(readSndhFile(cut));
    EXPECT_EQ(readSndhFile(cut)->title, "no terminator");
}

} // namespace
} // namespace qz
