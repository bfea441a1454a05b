#include "core/Text.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <memory>
#include <string>
#include <vector>

namespace qz {
namespace {

std::string bytes(std::initializer_list<std::uint8_t> list) {
    return std::string(list.begin(), list.end());
}

struct Case {
    std::string input;
    std::string expected;
};

TEST(Text, TextToUtf8) {
    const Case cases[] = {
        {"", ""},
        {std::string("abc\0def", 7), "abc"},
        {std::string("\0abc", 4), ""},
        {bytes({0xE9}), bytes({0xC3, 0xA9})},
        {bytes({0xC3, 0xA9}), bytes({0xC3, 0xA9})},
        {bytes({0xC3, 0xA9, 0xE9}), bytes({0xC3, 0x83, 0xC2, 0xA9, 0xC3, 0xA9})},
        {bytes({0xE2, 0x82}), bytes({0xC3, 0xA2, 0xC2, 0x82})},
        {bytes({0xC0, 0x80}), bytes({0xC0, 0x80})},                         // overlong passes
        {bytes({0xED, 0xA0, 0x80}), bytes({0xED, 0xA0, 0x80})},             // surrogate passes
        {bytes({0xF0, 0x9F, 0x98, 0x80}), bytes({0xF0, 0x9F, 0x98, 0x80})}, // four bytes
        {bytes({0xF8, 0x41}), bytes({0xC3, 0xB8, 0x41})},
        {bytes({0x41, 0x80}), bytes({0x41, 0xC2, 0x80})},
        {bytes({0xFF, 0x00, 0xE9}), bytes({0xC3, 0xBF})}, // cut at the NUL before judging
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textToUtf8(c.input), c.expected) << testing::PrintToString(c.input);
    }
    const std::uint8_t raw[] = {'A', 0xE9};
    EXPECT_EQ(textToUtf8(raw, 1), "A"); // the length is honoured; no NUL needed
}

TEST(Text, ShiftJisToUtf8) {
    const Case cases[] = {
        {bytes({0x82, 0xA0}), "\u3042"},
        {bytes({0xB1}), "\uFF71"},
        {bytes({0xA1}), "\uFF61"},
        {bytes({0xDF}), "\uFF9F"},
        {"\\~", "\\~"},
        {bytes({0x81}), "?"},
        {bytes({0x41, 0x81}), "A?"},
        {bytes({0x81, 0x20}), "? "},
        {bytes({0x85, 0x40}), "?@"},
        {bytes({0x81, 0x7F}), "?\x7F"},
        {bytes({0x80}), "?"},
        {bytes({0xA0, 0xFD, 0xFE, 0xFF}), "????"},
        {bytes({0xF0, 0x40}), "\uE000"},
        {bytes({0xF9, 0xFC}), "\uE757"},
        {bytes({0x81, 0x40, 0x81, 0x47}), "\u3000\uFF1B"},
        {bytes({0x81, 0x60, 0x81, 0x61, 0x81, 0x7C, 0x81, 0x91, 0x81, 0x92, 0x81, 0xCA}),
         "\uFF5E\u2225\uFF0D\uFFE0\uFFE1\uFFE2"},
        {bytes({0x87, 0x40}), "\u2460"}, // NEC special characters
        {bytes({0xED, 0x40}), "\u7E8A"}, // NEC-selected IBM extensions
        {bytes({0xFA, 0x40}), "\u2170"}, // IBM extensions
        {std::string("A\0\x82\xA0", 4), "A"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shiftJisToUtf8(c.input), c.expected) << testing::PrintToString(c.input);
    }
}

// The table is generated from Python's codec; glibc's CP932 converter is an independent reference.
TEST(Text, ShiftJisAgreesWithTheSystemCp932EverywhereInTheTable) {
    std::unique_ptr<void, int (*)(iconv_t)> cd(iconv_open("UTF-8", "CP932"), iconv_close);
    ASSERT_NE(cd.get(), reinterpret_cast<iconv_t>(-1)) << "glibc has no CP932 converter";
    auto reference = [&](std::string in) -> std::optional<std::string> {
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
        char out[16];
        char* inPtr = in.data();
        std::size_t inLeft = in.size();
        char* outPtr = out;
        std::size_t outLeft = sizeof out;
        if (iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
            return std::nullopt;
        }
        return std::string(out, outPtr);
    };
    int mapped = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF) {
            continue;
        }
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) {
                continue;
            }
            const std::string pair = bytes({static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)});
            const auto expected = reference(pair);
            const std::string got = shiftJisToUtf8(pair);
            if (expected) {
                ++mapped;
                EXPECT_EQ(got, *expected) << std::hex << lead << " " << trail;
                EXPECT_GE(got.size(), 2u);
            } else {
                EXPECT_EQ(got.substr(0, 1), "?") << std::hex << lead << " " << trail;
            }
        }
    }
    EXPECT_EQ(mapped, 9604);
}

TEST(Text, PlatformName) {
    struct NameCase {
        std::string id;
        std::string expected;
    };
    const NameCase cases[] = {
        {"pc98", "NEC PC-98"},
        {"amiga", "Amiga"},
        {"pc", "PC / DOS"},
        {"atari8", "Atari 8 bit"},
        {"audio", "File audio"},
        {"n64", "Nintendo 64"},
        {"NES", "NES"},
        {"unknown", "unknown"},
        {"", ""},
        {"pc9", "pc9"},
        {"pc988", "pc988"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(platformName(c.id), c.expected) << c.id;
    }
    const std::string own = "someplatform";
    EXPECT_EQ(platformName(own).data(), own.data()); // an unknown id is the caller's own text
}

// Paths that are UTF-8 keep their text; any other byte, and the characters of the escape range
// themselves, become one escape character each, and every text reads back as the same bytes.
TEST(Text, PathsAndReferenceTexts) {
    const std::string escapedE9 = "\xF4\x8F\xBB\xA9";   // U+10FEE9 for the byte E9
    const std::string escapeRange = "\xF4\x8F\xBA\x80"; // U+10FE80 written in a name
    const struct {
        std::string path;
        std::string text;
    } cases[] = {
        {"/music/città/canzone.mod", "/music/città/canzone.mod"},
        {"/music/caf\xE9.wav", "/music/caf" + escapedE9 + ".wav"},
        {"/m/\xC3", "/m/\xF4\x8F\xBB\x83"},                                         // a cut sequence
        {"/m/\xC0\xAF", "/m/\xF4\x8F\xBB\x80\xF4\x8F\xBA\xAF"},                     // an overlong slash
        {"/m/\xED\xA0\x80", "/m/\xF4\x8F\xBB\xAD\xF4\x8F\xBA\xA0\xF4\x8F\xBA\x80"}, // a surrogate
        {"/m/" + escapeRange, "/m/\xF4\x8F\xBB\xB4\xF4\x8F\xBA\x8F\xF4\x8F\xBA\xBA\xF4\x8F\xBA\x80"},
        {"/m/\xF4\x8F\xBA\x7F", "/m/\xF4\x8F\xBB\xB4\xF4\x8F\xBA\x8F\xF4\x8F\xBA\xBA\x7F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(pathToText(std::filesystem::path(c.path)), c.text);
        EXPECT_TRUE(isUtf8(c.text));
        EXPECT_EQ(textToPath(c.text).native(), c.path);
    }
}

TEST(Text, ShortenedKeepsWholeCharactersUpToTheBound) {
    const std::string a(kQuotedBytes, 'a');
    const std::string ellipsis = "\u2026";
    const Case cases[] = {
        {"song.mod", "song.mod"},
        {a, a},
        {a + "b", a + ellipsis},
        {std::string(kQuotedBytes - 1, 'a') + "\u00e8\u00e8", std::string(kQuotedBytes - 1, 'a') + ellipsis},
        {std::string(kQuotedBytes - 2, 'a') + "\u00e8\u00e8", std::string(kQuotedBytes - 2, 'a') + "\u00e8" + ellipsis},
        {std::string(kQuotedBytes + 5000, '\xE9'), std::string(kQuotedBytes, '\xE9') + ellipsis},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shortened(c.input), c.expected) << c.input.size();
    }
}

} // namespace
} // namespace qz
