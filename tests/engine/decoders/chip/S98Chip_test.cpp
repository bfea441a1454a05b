#include "decoders/chip/S98Chip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qz::s98 {
namespace {

std::vector<std::string> names(const std::string& prefix, int count) {
    std::vector<std::string> result;
    for (int i = 1; i <= count; ++i) {
        result.push_back(prefix + std::to_string(i));
    }
    return result;
}

TEST(S98Chip, EachDeviceTypeGetsItsChipRateAndChannels) {
    const std::vector<std::string> fm6 = names("FM ", 6);
    std::vector<std::string> opna = fm6;
    for (const std::string& ssg : names("SSG ", 3)) {
        opna.push_back(ssg);
    }
    opna.insert(opna.end(), {"Ritmo", "ADPCM"});
    std::vector<std::string> opn = names("FM ", 3);
    for (const std::string& ssg : names("SSG ", 3)) {
        opn.push_back(ssg);
    }
    const struct {
        std::uint32_t type;
        std::uint32_t clock;
        double rate;
        std::vector<std::string> channels;
    } rows[] = {
        {4, 7987200, 7987200.0 / 144, opna},
        {2, 3993600, 3993600.0 / 72, opn},
        {1, 1996800, 1996800.0 / 36, names("SSG ", 3)},
        {15, 1789772, 1789772.0 / 36, names("SSG ", 3)},
        {3, 7670453, 7670453.0 / 144, fm6},
        {5, 4000000, 62500.0, names("FM ", 8)},
        {5, 3579545, 55930.0, names("FM ", 8)}, // clock / 64 = 55,930.39, answered rounded
    };
    for (const auto& row : rows) {
        const std::unique_ptr<Chip> chip = createChip(row.type, row.clock);
        ASSERT_TRUE(chip) << row.type;
        EXPECT_DOUBLE_EQ(chip->rate(), row.rate) << row.type;
        EXPECT_EQ(chip->channels(), row.channels) << row.type;
        // A fresh chip renders within full scale and exactly the frames asked for.
        std::vector<float> out(2 * 1001, 7.0f);
        chip->render(out.data(), 1000);
        EXPECT_LE(std::fabs(out[0]), 1.0f);
        EXPECT_EQ(out[2000], 7.0f);
    }
    const std::pair<std::uint32_t, std::uint32_t> without[] = {{9, 14318180}, {6, 3579545}, {16, 3579545}, {4, 0}};
    for (const auto& [type, clock] : without) {
        EXPECT_FALSE(createChip(type, clock)) << type;
    }
}

// A YM2203 has no port 1, so writes there never reach a channel.
TEST(S98Chip, WritesTheDeviceLacksAreDropped) {
    for (int port : {0, 1}) {
        const std::unique_ptr<Chip> chip = createChip(2, 3993600);
        chip->setMuted(0x38); // the SSG
        for (int offset : {0, 4, 8, 12}) {
            chip->write(port, 0x30 + offset, 1);
            chip->write(port, 0x40 + offset, offset == 12 ? 0 : 127);
            chip->write(port, 0x50 + offset, 31);
            chip->write(port, 0x80 + offset, 0x0F);
        }
        chip->write(port, 0xB0, 7);
        chip->write(port, 0xA4, 0x22);
        chip->write(port, 0xA0, 0x69);
        chip->write(0, 0x28, 0x80 | (port << 2));
        std::vector<float> out(2 * 2000);
        chip->render(out.data(), 2000);
        float peak = 0;
        for (float sample : out) {
            peak = std::max(peak, std::fabs(sample));
        }
        if (port == 0) {
            EXPECT_GT(peak, 0.2f);
        } else {
            EXPECT_EQ(peak, 0.0f);
        }
    }
}

} // namespace
} // namespace qz::s98
