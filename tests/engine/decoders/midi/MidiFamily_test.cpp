#include "decoders/midi/MidiFamily.h"

#include "engine/decoders/midi/MidiFixtures.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

using test::Bytes;
using test::hex;

TEST(MidiFamily, FormatByFirstBytes) {
    struct Case {
        Bytes bytes;
        std::optional<std::string_view> format;
    };
    const Case cases[] = {
        {hex("'MThd'"), "MIDI"},
        {hex("'MTh'"), std::nullopt},
        {hex("'RIFF' 00 00 00 00 'RMID'"), "RMI"},
        {hex("'RIFF' 00 00 00 00 'RMI'"), std::nullopt},
        {hex("'RIFF' 00 00 00 00 'WAVE'"), std::nullopt},
        {hex("'HMI-MIDISONG06'"), "HMI"},
        {hex("'HMI-MIDISONG0'"), std::nullopt},
        {hex("'HMIMIDIP'"), "HMP"},
        {hex("'GMF' 01"), "GMF"},
        {hex("'GMF' 02"), std::nullopt},
        {hex("'FORM' 00 00 00 00 'XDIR'"), "XMI"},
        {hex("'FORM' 00 00 00 00 'XMID'"), std::nullopt},
        {hex("'MUS' 1A"), "MUS"},
        {hex("'MUS' 00"), std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(midiFormat(c.bytes), c.format) << testing::PrintToString(c.bytes);
    }
    EXPECT_EQ(midiFormat(test::musFile()), "MUS");
    EXPECT_EQ(midiFormat(test::hmpFile()), "HMP");
}

TEST(MidiFamily, AdlibMarker) {
    struct Case {
        Bytes bytes;
        bool marked;
    };
    const Case cases[] = {
        {hex("FF 7F 04 00 00 3F"), true},  {hex("'MThd' 00 FF 7F 7F 00 00 3F 01"), true},
        {hex("FF 7F 80 00 00 3F"), false}, {hex("FF 7F 04 00 00 3E"), false},
        {hex("FF 7F 04 00 00"), false},    {{}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hasAdlibMeta(c.bytes), c.marked) << testing::PrintToString(c.bytes);
    }
}

} // namespace
} // namespace qz
