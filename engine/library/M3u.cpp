#include "library/M3u.h"

#include "core/Text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace qz {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view whiteSpace = " \t\n\v\f\r";

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(whiteSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(whiteSpace) - first + 1);
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lowerAscii(text[i]) != lowerAscii(prefix[i])) {
            return false;
        }
    }
    return true;
}

std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return text;
}

// Locale-independent on purpose: the application's toolkit switches the C locale to the user's.
std::optional<double> readDuration(std::string_view text) {
    text.remove_prefix(std::min(text.find_first_not_of(whiteSpace), text.size()));
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || std::isnan(value) || value < 0) {
        return std::nullopt;
    }
    return value;
}

// Leading white space and a sign, then digits up to the first other character; nothing gives 0.
std::int64_t readInteger(std::string_view text) {
    text.remove_prefix(std::min(text.find_first_not_of(whiteSpace), text.size()));
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = std::min<std::int64_t>(value * 10 + (c - '0'), std::numeric_limits<std::int32_t>::max() + 1LL);
    }
    return negative ? -value : value;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = lowerAscii(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool isAsciiLetter(char c) {
    return lowerAscii(c) >= 'a' && lowerAscii(c) <= 'z';
}

// A scheme of two or more characters before "://"; one letter is a drive, not a scheme.
bool isOtherUrl(std::string_view line) {
    const auto colon = line.find("://");
    if (colon == std::string_view::npos || colon < 2 || !isAsciiLetter(line[0])) {
        return false;
    }
    for (char c : line.substr(0, colon)) {
        if (!isAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

std::string fileUrlPath(std::string_view rest) {
    if (rest.size() >= 10 && startsWithIgnoringCase(rest, "localhost/")) {
        rest.remove_prefix(9);
    }
    std::string decoded = percentDecode(rest);
    if (decoded.size() >= 3 && decoded[0] == '/' && decoded[2] == ':') {
        decoded.erase(0, 1);
    }
    return decoded;
}

// Whether a line holding the location reads back as that very location: lines are trimmed, end at a
// line feed and may be URLs, a NUL ends the whole text, and the bytes of a name that is not UTF-8
// stand in a reference as escapes that a reader would take as text.
bool readsBackAsIs(std::string_view location) {
    return !location.empty() && trim(location).size() == location.size() &&
           location.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos &&
           !startsWithIgnoringCase(location, "file://") && !isOtherUrl(location) &&
           textToPath(location).native() == location;
}

std::string fileUrl(const fs::path& absolute) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // Else a reader takes a first component such as "k:" for a drive and drops the root.
    if (absolute.native().size() >= 3 && absolute.native()[2] == ':') {
        url += "/.";
    }
    for (const char c : absolute.native()) {
        const auto byte = static_cast<unsigned char>(c);
        if (isAsciiLetter(c) || (c >= '0' && c <= '9') || std::string_view("/-._~").find(c) != std::string_view::npos) {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0x0F];
        }
    }
    return url;
}

} // namespace

std::string formatM3u(const M3uPlaylist& playlist, const fs::path& base) {
    std::string text = "#EXTM3U\n";
    if (!playlist.name.empty()) {
        text += "#PLAYLIST:" + oneLine(playlist.name) + "\n";
    }
    const fs::path normalBase = base.lexically_normal();
    for (const M3uEntry& entry : playlist.entries) {
        const bool known = entry.duration && std::isfinite(*entry.duration);
        text += "#EXTINF:" + std::to_string(known ? std::llround(*entry.duration) : -1LL) + "," + oneLine(entry.title) +
                "\n";
        if (entry.subsong) {
            text += "#QUAVERLARK-SUBSONG:" + std::to_string(std::int64_t{*entry.subsong} + 1) + "\n";
        }
        const fs::path relative = fs::path(entry.location).lexically_normal().lexically_relative(normalBase);
        std::string location = !relative.empty() && *relative.begin() != ".." ? relative.string() : entry.location;
        if (!readsBackAsIs(location)) {
            location = fileUrl((normalBase / textToPath(entry.location)).lexically_normal());
        } else if (location.starts_with('#')) {
            location.insert(0, "./"); // else it would read back as a comment
        }
        text += location + "\n";
    }
    return text;
}

M3uPlaylist parseM3u(std::string_view text, const fs::path& base) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    const std::string utf8 = textToUtf8(text);

    M3uPlaylist playlist;
    M3uEntry pending;
    std::string_view rest = utf8;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty()) {
            continue;
        }
        if (line.front() == '#') {
            if (startsWithIgnoringCase(line, "#EXTINF:")) {
                const std::string_view info = line.substr(8);
                const auto comma = info.find(',');
                pending.duration = readDuration(info.substr(0, comma));
                pending.title =
                    comma == std::string_view::npos ? std::string() : std::string(trim(info.substr(comma + 1)));
            } else if (startsWithIgnoringCase(line, "#PLAYLIST:")) {
                playlist.name = trim(line.substr(10));
            } else if (startsWithIgnoringCase(line, "#QUAVERLARK-SUBSONG:")) {
                const std::int64_t number = readInteger(line.substr(20));
                pending.subsong = number >= 1 && number <= std::numeric_limits<std::int32_t>::max()
                                      ? std::optional<std::int32_t>(static_cast<std::int32_t>(number - 1))
                                      : std::nullopt;
            }
            continue;
        }
        std::string location;
        if (startsWithIgnoringCase(line, "file://")) {
            location = fileUrlPath(line.substr(7));
        } else if (line.size() >= 3 && isOtherUrl(line)) {
            ++playlist.skipped;
            pending = M3uEntry();
            continue;
        } else {
            location = line;
        }
        // An absolute location replaces the base when appended.
        pending.location = (base / fs::path(location)).lexically_normal().string();
        playlist.entries.push_back(std::move(pending));
        pending = M3uEntry();
    }
    return playlist;
}

} // namespace qz
