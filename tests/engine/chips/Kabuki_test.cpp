#include "chips/Kabuki.h"

#include <gtest/gtest.h>

#include <set>

namespace qz::chips {
namespace {

// Worked by hand through the four swap stages, the rotations and the XOR.
TEST(Kabuki, DecodesThroughSwapsRotationsAndTheXor) {
    const struct {
        Kabuki key;
        bool opcode;
        std::uint16_t address;
        std::uint8_t byte;
        std::uint8_t expected;
    } cases[] = {
        // No selected bit: three rotations.
        {{}, true, 0x0000, 0x01, 0x08},
        {{0, 0, 0, 0x01}, true, 0x0000, 0x01, 0x0C},
        // Select bit 0 set in the low byte only: the first two stages swap every pair.
        {{}, true, 0x0001, 0x01, 0x20},
        // Data reads select with (address ^ 1FC0) + 1: both bytes odd, all four stages swap.
        {{}, false, 0x0000, 0x01, 0x80},
        // The address key moves the selection: opcode at 0 with key 1 is opcode at 1.
        {{0, 0, 0x0001, 0}, true, 0x0000, 0x01, 0x20},
        // A selector of 7 for the lowest pair, read from the bottom nibble in the first stage...
        {{0x00000007, 0, 0, 0}, true, 0x0080, 0x01, 0x10},
        // ...and from the top nibble of its half in the second.
        {{0x70000000, 0, 0, 0}, true, 0x0080, 0x01, 0x04},
    };
    for (const auto& c : cases) {
        const std::uint8_t decoded = c.opcode ? c.key.opcode(c.address, c.byte) : c.key.data(c.address, c.byte);
        EXPECT_EQ(decoded, c.expected) << std::hex << c.address << " " << int(c.byte) << " " << c.opcode;
    }
}

// Every address decodes each of the 256 bytes to a different one, or code could not be encrypted.
TEST(Kabuki, EachAddressDecodesAPermutation) {
    const Kabuki key{0x76543210, 0x24601357, 0x4343, 0x43};
    EXPECT_TRUE(key.encrypts());
    EXPECT_FALSE(Kabuki{}.encrypts());
    for (const std::uint16_t address : {0x0000, 0x0038, 0x1234, 0x7FFF}) {
        std::set<int> opcodes;
        std::set<int> data;
        for (int byte = 0; byte < 256; ++byte) {
            opcodes.insert(key.opcode(address, static_cast<std::uint8_t>(byte)));
            data.insert(key.data(address, static_cast<std::uint8_t>(byte)));
        }
        EXPECT_EQ(opcodes.size(), 256u);
        EXPECT_EQ(data.size(), 256u);
    }
}

} // namespace
} // namespace qz::chips
