#include "core/RolandDevices.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(RolandDevices, TalksToLa) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        bool expected;
    };
    const Case cases[] = {
        {{0x41, 0x10, 0x16, 0x12}, true},
        {{0x41, 0x1F, 0x16, 0x12}, true},
        {{0x41, 0x20, 0x16, 0x12}, false},
        {{0x41, 0x10, 0x16}, false},
        {{}, false},
        {{0x00, 0xF0, 0x41, 0x00, 0x16, 0x12, 0x00}, true},
        {{0xF0, 0x41, 0x10, 0x42, 0x12}, false}, // GS model id
        {{0x41, 0x10, 0x16, 0x11}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(talksToLa(c.bytes), c.expected) << testing::PrintToString(c.bytes);
    }
}

TEST(RolandDevices, ChooseRolandDevice) {
    const RolandDevice sc55{1, "SC-55", false, true};
    const RolandDevice sc88{2, "SC-88", false, true};
    const RolandDevice sc8850off{3, "SC-8850", false, false};
    const RolandDevice mt32{10, "MT-32", true, true};
    const RolandDevice cm32l{11, "CM-32L", true, true};
    const RolandDevice cm64off{12, "CM-64", true, false};
    struct Case {
        const char* label;
        bool wantLa;
        std::string preferred;
        std::vector<RolandDevice> devices;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"empty list", false, "", {}, std::nullopt},
        {"first GS", false, "", {mt32, sc55, sc88}, "SC-55"},
        {"preferred GS", false, "SC-88", {sc55, sc88}, "SC-88"},
        {"preferred unavailable", false, "SC-8850", {sc8850off, sc55, sc88}, "SC-55"},
        {"preferred of the other family", false, "MT-32", {mt32, sc88}, "SC-88"},
        {"GS song never takes LA", false, "", {mt32, cm32l}, std::nullopt},
        {"LA song falls back to GS", true, "", {sc8850off, sc88, cm64off}, "SC-88"},
        {"first LA", true, "", {sc55, mt32, cm32l}, "MT-32"},
        {"preferred LA", true, "CM-32L", {mt32, cm32l}, "CM-32L"},
        {"preferred name is exact", true, "cm-32l", {mt32, cm32l}, "MT-32"},
        {"nothing available", true, "", {sc8850off, cm64off}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto chosen = chooseRolandDevice(c.wantLa, c.preferred, c.devices);
        ASSERT_EQ(chosen.has_value(), c.expected.has_value()) << c.label;
        if (chosen) {
            EXPECT_EQ(chosen->name, *c.expected) << c.label;
        }
    }
}

} // namespace
} // namespace qz
