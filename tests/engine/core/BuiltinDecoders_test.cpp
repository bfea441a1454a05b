#include "core/BuiltinDecoders.h"

#include "decoders/midi/FluidSynthDecoder.h"
#include "decoders/midi/UadeDecoder.h"

#include <gtest/gtest.h>

#include <thread>

namespace qz {
namespace {

TEST(BuiltinDecoders, SoundFontIsForwardedAndReadBack) {
    EXPECT_EQ(soundFont(), "");
    setSoundFont("/music/Piano Set.full.sf2");
    EXPECT_EQ(soundFont(), "/music/Piano Set.full.sf2");
    EXPECT_EQ(fluidsynth::soundFont(), "/music/Piano Set.full.sf2");
    setSoundFont("/does/not/exist.sf2"); // not checked
    EXPECT_EQ(soundFont(), "/does/not/exist.sf2");
    setSoundFont("");
    EXPECT_EQ(soundFont(), "");
}

TEST(BuiltinDecoders, SoundFontIsSafeAcrossThreads) {
    const std::string a = "/a/" + std::string(200, 'a') + ".sf2";
    const std::string b = "/b/" + std::string(300, 'b') + ".sf2";
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            setSoundFont(i % 2 == 0 ? a : b);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const std::string seen = soundFont();
        EXPECT_TRUE(seen.empty() || seen == a || seen == b);
    }
    writer.join();
}

TEST(BuiltinDecoders, AmigaDataFolderIsReplacedByEachCall) {
    setUadeDataDirectory("/opt/quaverlark/uade-data");
    EXPECT_EQ(UadeDecoderFactory::dataDirectory(), "/opt/quaverlark/uade-data");
    setUadeDataDirectory("");
    EXPECT_EQ(UadeDecoderFactory::dataDirectory(), "");
}

// This build has no module emulation: the whole table is listed and nothing is available, whatever
// folders and preferences are given.
TEST(BuiltinDecoders, RolandDevicesListTheKitsTableUnavailable) {
    addRolandRomDirectory("/roms");
    setRolandDevice("SC-88Pro");
    const std::vector<RolandDevice> devices = rolandDevices();
    struct Expected {
        std::int32_t id;
        const char* name;
        bool la;
    };
    const Expected expected[] = {
        {4, "SC-55mkII", false},
        {2, "SC-88Pro", false},
        {1, "SC-88VL", false},
        {0, "SC-88", false},
        {3, "SC-8850", false},
        {5, "SC-55", false},
        {6, "SC-55st", false},
        {11, "SC-155mkII", false},
        {10, "SC-155", false},
        {7, "CM-300 / SCC-1", false},
        {16, "SCC-1A", false},
        {8, "SCB-55", false},
        {9, "RLP-3237", false},
        {15, "VE-GS Pro", false},
        {12, "XPGS / G-800", false},
        {13, "SC-8820 (experimental)", false},
        {21, "MT-32 1.x (experimental)", true},
        {18, "CM-32L (experimental)", true},
        {22, "MT-32 2.x (experimental)", true},
        {17, "CM-64 (experimental)", true},
        {23, "CM-32LN (experimental)", true},
    };
    ASSERT_EQ(devices.size(), std::size(expected));
    for (std::size_t i = 0; i < devices.size(); ++i) {
        EXPECT_EQ(devices[i].id, expected[i].id) << i;
        EXPECT_EQ(devices[i].name, expected[i].name) << i;
        EXPECT_EQ(devices[i].la, expected[i].la) << i;
        EXPECT_FALSE(devices[i].available) << i;
    }
    EXPECT_FALSE(chooseRolandDevice(false, "SC-88Pro", devices));
    EXPECT_FALSE(chooseRolandDevice(true, "", devices));
}

} // namespace
} // namespace qz
