#include "Kabuki.h"

namespace qz::chips {
namespace {

// Swaps the bit pairs 0-1, 2-3, 4-5 and 6-7 whose selector names a set bit of select. The four
// selectors are the key's low nibbles (3 bits each), taken for the pairs from bit 0 upwards, or
// from the top pair downwards when `downwards`.
std::uint8_t swapPairs(std::uint8_t value, std::uint16_t key, std::uint8_t select, bool downwards) {
    for (int pair = 0; pair < 4; ++pair) {
        const int selector = key >> (4 * (downwards ? 3 - pair : pair)) & 7;
        const int low = 2 * pair;
        if ((select >> selector & 1) != 0 && (value >> low & 1) != (value >> (low + 1) & 1)) {
            value = static_cast<std::uint8_t>(value ^ (3 << low));
        }
    }
    return value;
}

std::uint8_t rotateLeft(std::uint8_t value) {
    return static_cast<std::uint8_t>(value << 1 | value >> 7);
}

} // namespace

std::uint8_t Kabuki::decode(std::uint16_t select, std::uint8_t byte) const {
    const auto low = static_cast<std::uint8_t>(select);
    const auto high = static_cast<std::uint8_t>(select >> 8);
    byte = rotateLeft(swapPairs(byte, static_cast<std::uint16_t>(swapKey1), low, false));
    byte = rotateLeft(
        static_cast<std::uint8_t>(swapPairs(byte, static_cast<std::uint16_t>(swapKey1 >> 16), low, true) ^ xorKey));
    byte = rotateLeft(swapPairs(byte, static_cast<std::uint16_t>(swapKey2), high, true));
    return swapPairs(byte, static_cast<std::uint16_t>(swapKey2 >> 16), high, false);
}

std::uint8_t Kabuki::opcode(std::uint16_t address, std::uint8_t byte) const {
    return decode(static_cast<std::uint16_t>(address + addressKey), byte);
}

std::uint8_t Kabuki::data(std::uint16_t address, std::uint8_t byte) const {
    return decode(static_cast<std::uint16_t>((address ^ 0x1FC0) + 1 + addressKey), byte);
}

} // namespace qz::chips
