#include "core/Json.h"

#include "core/Text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace qz::json {

std::string string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            // A byte that begins no sequence is a Latin-1 character; the bytes after it start afresh.
            appendUtf8(out, static_cast<std::uint8_t>(text[i]));
            ++i;
        } else if (length > 1) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            const char c = text[i++];
            const auto byte = static_cast<std::uint8_t>(c);
            if (byte < 0x20) {
                static constexpr char kHex[] = "0123456789abcdef";
                out += "\\u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 0x0F];
            } else {
                if (c == '"' || c == '\\') {
                    out += '\\';
                }
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

std::string number(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) {
        return "null";
    }
    // Room for every finite double written in full with three decimals: never cut short.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, *value, std::chars_format::fixed, 3);
    return std::string(buffer, result.ptr);
}

} // namespace qz::json
