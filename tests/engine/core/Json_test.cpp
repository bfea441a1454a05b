/*
 * Checks the exact bytes that the JSON helpers produce for strings and for optional numbers. Two
 * tests walk tables of inputs and expected outputs. The last one switches the whole process to a
 * locale with a decimal comma, shows that printf follows it, and expects the number helper not to.
 */
#include "core/Json.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace qz {
namespace {

std::string bytes(std::initializer_list<std::uint8_t> list) {
    return std::string(list.begin(), list.end());
}

TEST(Json, StringByteForByte) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"abc", "\"abc\""},
        {bytes({0x41, 0xE9, 0x42}), bytes({'"', 0x41, 0xC3, 0xA9, 0x42, '"'})},
        {bytes({0xC3, 0xA9}), bytes({'"', 0xC3, 0xA9, '"'})},
        {bytes({0xE2, 0x82}), bytes({'"', 0xC3, 0xA2, 0xC2, 0x82, '"'})},
        // Unlike textToUtf8, only the offending byte is read as Latin-1.
        {bytes({0xC3, 0xA9, 0xE9}), bytes({'"', 0xC3, 0xA9, 0xC3, 0xA9, '"'})},
        {bytes({0xE2, 0x41, 0x82}), bytes({'"', 0xC3, 0xA2, 0x41, 0xC2, 0x82, '"'})},
        {bytes({0xF0, 0x9F, 0x98, 0x80}), bytes({'"', 0xF0, 0x9F, 0x98, 0x80, '"'})},
        {bytes({0xC0, 0x80}), bytes({'"', 0xC0, 0x80, '"'})},
        {bytes({0xFF}), bytes({'"', 0xC3, 0xBF, '"'})},
        {"\"\\\n", "\"\\\"\\\\\\u000a\""},
        {"\t\x1f\r", "\"\\u0009\\u001f\\u000d\""},
        {std::string("a\0b", 3), "\"a\\u0000b\""},
        {"\x7f/", "\"\x7f/\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json::string(c.input), c.expected) << testing::PrintToString(c.input);
    }
}

TEST(Json, Number) {
    struct Case {
        std::optional<double> input;
        std::string expected;
    };
    // Three decimals are always printed, and a negative value that rounds to zero keeps its sign.
    // JSON has no NaN or infinity, so these become null like a missing value.
    const Case cases[] = {
        {std::nullopt, "null"},
        {2.0, "2.000"},
        {12.5, "12.500"},
        {0.0004, "0.000"},
        {-0.0004, "-0.000"},
        {0.0005, "0.001"}, // the nearest double is just above one half
        {123.4564, "123.456"},
        {-7.25, "-7.250"},
        {1e20, "100000000000000000000.000"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json::number(c.input), c.expected);
    }
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.3f", 183.0 / 7.0);
    EXPECT_EQ(json::number(183.0 / 7.0), printed);
    // Whole, not cut at 31 characters the way a fixed printf buffer would.
    EXPECT_EQ(json::number(1e40).size(), 45u);
}

// A locale whose decimal separator is a comma, built into a private folder for this process.
TEST(Json, NumberIgnoresTheProcessLocale) {
    test::TempDir dir;
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (dir.path() / "de_DE.UTF-8").string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << "localedef could not build de_DE (package locales missing?)";
    // The C library looks for locales in LOCPATH when setlocale runs, so the variable has to be
    // set first.
    ASSERT_EQ(setenv("LOCPATH", dir.path().c_str(), 1), 0);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.3f", 2.5);
    EXPECT_STREQ(printed, "2,500"); // the locale is really in force
    EXPECT_EQ(json::number(2.5), "2.500");
    EXPECT_EQ(json::number(-1234.5678), "-1234.568");
    // The locale belongs to the process, so it is put back for the tests that run after this one.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
}

} // namespace
} // namespace qz
