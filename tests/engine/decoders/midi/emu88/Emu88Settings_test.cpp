#include "FakeEmu88Kit.h"

#include "core/BuiltinDecoders.h"
#include "decoders/chip/FmplayerDecoder.h"
#include "decoders/midi/Emu88Decoder.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

class Emu88Settings : public testing::Test {
protected:
    void SetUp() override { kit = {}; }
    test::FakeEmu88Kit& kit = test::fakeEmu88Kit();
};

TEST_F(Emu88Settings, RomFoldersReachTheKitUnchangedAndEmptyTextIsIgnored) {
    emu88::addRomDirectory("/roms/sc55");
    emu88::addRomDirectory("");
    emu88::addRomDirectory("/roms/sc55");
    emu88::addRomDirectory("/roms/\u00e9t\u00e9 mt32");
    EXPECT_EQ(kit.romPaths, (std::vector<std::string>{"/roms/sc55", "/roms/sc55", "/roms/\u00e9t\u00e9 mt32"}));
}

// One folder feeds both the Roland modules and the PC-98 rhythm ROM search.
TEST_F(Emu88Settings, RolandRomFolderServesBothBackends) {
    test::TempDir dir;
    std::vector<std::uint8_t> rom(8192, 0x5A);
    test::writeBytes(dir.path() / "ym2608_adpcm_rom.bin", rom);
    addRolandRomDirectory("");
    EXPECT_TRUE(kit.romPaths.empty());
    EXPECT_FALSE(fmplayer::drumRom());
    addRolandRomDirectory(dir.path().string());
    EXPECT_EQ(kit.romPaths, std::vector<std::string>{dir.path().string()});
    const auto found = fmplayer::drumRom();
    ASSERT_TRUE(found);
    EXPECT_EQ(std::vector<std::uint8_t>(found->begin(), found->end()), rom);
}

// Only the kit knows whether it can run a module; the listing does not tell.
TEST_F(Emu88Settings, WhetherModulesCanPlayIsTheKitsAnswer) {
    kit.names = {{4, "SC-55mkII"}};
    for (const bool emulates : {false, true}) {
        kit.emulates = emulates;
        EXPECT_EQ(canEmulateRoland(), emulates);
        EXPECT_EQ(rolandDevices().size(), 1U);
    }
}

TEST_F(Emu88Settings, DevicesFollowTheFixedOrderAndTheKitsAnswers) {
    // Deliberately out of listing order, with ids the listing never asks for.
    kit.names = {{0, "SC-88"},  {2, "SC-88Pro"},    {4, "SC-55mkII"}, {14, "hidden"},
                 {17, "CM-64"}, {19, "hidden too"}, {21, "MT-32"},    {99, "stranger"}};
    kit.available = {2, 21, 14};
    const std::vector<RolandDevice> devices = rolandDevices();
    struct Expected {
        std::int32_t id;
        const char* name;
        bool la;
        bool available;
    };
    const Expected expected[] = {
        {4, "SC-55mkII", false, false}, {2, "SC-88Pro", false, true}, {0, "SC-88", false, false},
        {21, "MT-32", true, true},      {17, "CM-64", true, false},
    };
    ASSERT_EQ(devices.size(), std::size(expected));
    for (std::size_t i = 0; i < devices.size(); ++i) {
        EXPECT_EQ(devices[i].id, expected[i].id) << i;
        EXPECT_EQ(devices[i].name, expected[i].name) << i;
        EXPECT_EQ(devices[i].la, expected[i].la) << i;
        EXPECT_EQ(devices[i].available, expected[i].available) << i;
    }
    EXPECT_EQ(emu88::devices().size(), devices.size());
}

} // namespace
} // namespace qz
