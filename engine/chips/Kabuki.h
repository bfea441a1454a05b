#pragma once

#include <cstdint>

namespace qz::chips {

// The cipher of Capcom's Kabuki Z80: every byte of the encrypted area reads back through a chain of
// bit-pair swaps, rotations and an XOR that depend on the key, the byte's address and whether the
// CPU fetches it as an opcode or reads it as data. A key of zeros is a plain Z80.
struct Kabuki {
    std::uint32_t swapKey1 = 0; // two sets of four 3-bit selectors, low half first
    std::uint32_t swapKey2 = 0;
    std::uint16_t addressKey = 0; // added to the address before it selects the swaps
    std::uint8_t xorKey = 0;

    bool encrypts() const { return swapKey1 != 0 || swapKey2 != 0 || addressKey != 0 || xorKey != 0; }
    // What the CPU sees when it fetches the byte at address as an opcode.
    std::uint8_t opcode(std::uint16_t address, std::uint8_t byte) const;
    // What it sees when it reads the byte as an operand or data.
    std::uint8_t data(std::uint16_t address, std::uint8_t byte) const;

private:
    std::uint8_t decode(std::uint16_t select, std::uint8_t byte) const;
};

} // namespace qz::chips
