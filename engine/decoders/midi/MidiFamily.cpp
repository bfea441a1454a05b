#include "decoders/midi/MidiFamily.h"

#include <cstring>

namespace qz {
namespace {

bool startsWith(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view text) {
    return bytes.size() >= offset + text.size() && std::memcmp(bytes.data() + offset, text.data(), text.size()) == 0;
}

} // namespace

std::optional<std::string_view> midiFormat(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) {
        return std::nullopt;
    }
    if (startsWith(bytes, 0, "MThd")) {
        return "MIDI";
    }
    if (startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "RMID")) {
        return "RMI";
    }
    if (startsWith(bytes, 0, "HMI-MIDISONG06")) {
        return "HMI";
    }
    if (startsWith(bytes, 0, "HMIMIDIP")) {
        return "HMP";
    }
    if (startsWith(bytes, 0, std::string_view("GMF\x01", 4))) {
        return "GMF";
    }
    if (startsWith(bytes, 0, "FORM") && startsWith(bytes, 8, "XDIR")) {
        return "XMI";
    }
    if (startsWith(bytes, 0, "MUS\x1A")) {
        return "MUS";
    }
    return std::nullopt;
}

bool hasAdlibMeta(std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i + 6 <= bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0x7F && bytes[i + 2] < 0x80 && bytes[i + 3] == 0x00 &&
            bytes[i + 4] == 0x00 && bytes[i + 5] == 0x3F) {
            return true;
        }
    }
    return false;
}

} // namespace qz
