#include "core/Text.h"

#include <algorithm>
#include <utility>

namespace qz {

std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t length = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC0 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        length = 4;
    } else {
        return 0;
    }
    if (text.size() - i < length) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<std::uint8_t>(text[i + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string shortened(std::string_view name) {
    if (name.size() <= kQuotedBytes) {
        return std::string(name);
    }
    std::size_t end = 0;
    while (end < kQuotedBytes) {
        const std::size_t length = std::max<std::size_t>(utf8SequenceLength(name, end), 1);
        if (end + length > kQuotedBytes) {
            break;
        }
        end += length;
    }
    return std::string(name.substr(0, end)) + "\u2026";
}

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

namespace {

constexpr char32_t kEscapedByte = 0x10FE00; // plus a byte from 80 to FF

// The code point of the well-formed UTF-8 character at text[i] and its length; length 0 when the
// bytes there are not one (overlong forms, surrogates and values beyond U+10FFFF included).
std::pair<char32_t, std::size_t> utf8Character(std::string_view text, std::size_t i) {
    const std::size_t length = utf8SequenceLength(text, i);
    if (length <= 1) {
        return {length == 1 ? static_cast<char32_t>(text[i]) : 0, length};
    }
    static constexpr std::uint8_t kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    char32_t c = static_cast<std::uint8_t>(text[i]) & kLeadBits[length];
    for (std::size_t k = 1; k < length; ++k) {
        c = (c << 6) | (static_cast<std::uint8_t>(text[i + k]) & 0x3F);
    }
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return {0, 0};
    }
    return {c, length};
}

bool isEscapedByte(char32_t c) {
    return c >= kEscapedByte + 0x80 && c <= kEscapedByte + 0xFF;
}

} // namespace

std::string pathToText(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto [c, length] = utf8Character(bytes, i);
        if (length > 0 && !isEscapedByte(c)) {
            text.append(bytes, i, length);
            i += length;
            continue;
        }
        // A stray byte, or one of a character of the escape range: each byte on its own.
        const std::size_t end = i + std::max<std::size_t>(length, 1);
        for (; i < end; ++i) {
            appendUtf8(text, kEscapedByte + static_cast<std::uint8_t>(bytes[i]));
        }
    }
    return text;
}

std::filesystem::path textToPath(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto [c, length] = utf8Character(text, i);
        if (isEscapedByte(c)) {
            bytes += static_cast<char>(c - kEscapedByte);
        } else {
            bytes.append(text, i, std::max<std::size_t>(length, 1));
        }
        i += std::max<std::size_t>(length, 1);
    }
    return std::filesystem::path(std::move(bytes));
}

std::string textToUtf8(std::string_view bytes) {
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos) {
        bytes = bytes.substr(0, nul);
    }
    if (isUtf8(bytes)) {
        return std::string(bytes);
    }
    // Not UTF-8: no part of it is trusted, the whole text is Latin-1.
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        appendUtf8(out, static_cast<std::uint8_t>(c));
    }
    return out;
}

} // namespace qz
