#include "core/Text.h"

#include <array>

namespace qz {
namespace {

// 60 lead-byte rows (0x81-0x9F, 0xE0-0xFC) of 188 trail-byte columns (0x40-0x7E, 0x80-0xFC); 0 is
// an unmapped pair. Generated at build time by scripts/gen_shiftjis.py.
constexpr std::array<std::uint16_t, 60 * 188> kDoubleByte = {
#include "ShiftJisTable.inc"
};

bool isLead(std::uint8_t byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

std::uint16_t lookup(std::uint8_t lead, std::uint8_t trail) {
    std::size_t column = 0;
    if (trail >= 0x40 && trail <= 0x7E) {
        column = trail - 0x40;
    } else if (trail >= 0x80 && trail <= 0xFC) {
        column = trail - 0x41;
    } else {
        return 0;
    }
    const std::size_t row = lead <= 0x9F ? lead - 0x81 : lead - 0xC1;
    return kDoubleByte[row * 188 + column];
}

} // namespace

std::string shiftJisToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    std::size_t i = 0;
    while (i < bytes.size() && bytes[i] != '\0') {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++i;
        } else if (byte >= 0xA1 && byte <= 0xDF) {
            appendUtf8(out, 0xFEC0 + byte); // half-width katakana
            ++i;
        } else if (isLead(byte)) {
            if (i + 1 == bytes.size()) {
                out += '?';
                break;
            }
            const std::uint16_t codePoint = lookup(byte, static_cast<std::uint8_t>(bytes[i + 1]));
            if (codePoint == 0) {
                // Only the lead byte is consumed: the trail byte may start a character of its own.
                out += '?';
                ++i;
            } else {
                appendUtf8(out, codePoint);
                i += 2;
            }
        } else {
            out += '?';
            ++i;
        }
    }
    return out;
}

} // namespace qz
