#include "decoders/midi/TfmxFiles.h"

#include "core/Text.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace qz {

namespace {

std::string_view asText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::uint64_t little(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = size; i-- > 0;) {
        value = value << 8 | bytes[offset + i];
    }
    return value;
}

std::optional<TfmxPair> unpackTfmxMod(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 20 || asText(bytes.first(8)) != "TFMX-MOD") {
        return std::nullopt;
    }
    const std::uint64_t sampleOffset = little(bytes, 8, 4);
    const std::uint64_t tagOffset = little(bytes, 12, 4);
    if (sampleOffset < 20 || tagOffset < sampleOffset || tagOffset > bytes.size()) {
        return std::nullopt;
    }
    TfmxPair pair;
    pair.song.assign(bytes.begin() + 20, bytes.begin() + static_cast<std::ptrdiff_t>(sampleOffset));
    pair.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(sampleOffset),
                        bytes.begin() + static_cast<std::ptrdiff_t>(tagOffset));
    std::string titleStart;
    std::string title;
    for (std::uint64_t at = tagOffset; bytes.size() - at >= 3;) {
        const std::uint8_t type = bytes[at];
        if (type == 0) {
            break;
        }
        const std::uint64_t length = little(bytes, at + 1, 2);
        if (length > bytes.size() - at - 3) {
            break;
        }
        const auto value = bytes.subspan(at + 3, length);
        switch (type) {
        case 1:
            pair.author = textToUtf8(asText(value));
            break;
        case 2:
            titleStart = textToUtf8(asText(value));
            break;
        case 5:
            if (length == 1) {
                pair.subsong = value[0];
            }
            break;
        case 6:
            title = textToUtf8(asText(value));
            break;
        default:
            break;
        }
        at += 3 + length;
    }
    if (titleStart.empty()) {
        pair.title = title;
    } else {
        pair.title = title.empty() ? titleStart : titleStart + " - " + title;
    }
    if (!isTfmxSong(pair.song)) {
        return std::nullopt;
    }
    return pair;
}

// Reads an unsigned decimal number after optional white space, as scanf's %zu does.
std::optional<std::uint64_t> readCount(std::string_view text, std::size_t& at) {
    while (at < text.size() && std::string_view(" \t\n\v\f\r").find(text[at]) != std::string_view::npos) {
        ++at;
    }
    if (at == text.size() || text[at] < '0' || text[at] > '9') {
        return std::nullopt;
    }
    constexpr std::uint64_t beyondAnyFile = std::uint64_t{1} << 60; // saturates instead of wrapping
    std::uint64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = std::min(value * 10 + static_cast<std::uint64_t>(text[at] - '0'), beyondAnyFile);
    }
    return value;
}

std::optional<TfmxPair> unpackTfmxPak(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 16 || asText(bytes.first(8)) != "TFMXPAK ") {
        return std::nullopt;
    }
    const std::string_view head = asText(bytes.first(std::min<std::size_t>(bytes.size(), 64)));
    const std::size_t marker = head.find(">>>");
    if (marker == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t at = 8;
    const auto songLength = readCount(head, at);
    const auto sampleLength = songLength ? readCount(head, at) : std::nullopt;
    if (!sampleLength) {
        return std::nullopt;
    }
    const std::uint64_t start = marker + 3;
    if (*songLength > bytes.size() - start || *sampleLength > bytes.size() - start - *songLength) {
        return std::nullopt;
    }
    TfmxPair pair;
    const auto song = bytes.subspan(start, *songLength);
    const auto samples = bytes.subspan(start + *songLength, *sampleLength);
    pair.song.assign(song.begin(), song.end());
    pair.samples.assign(samples.begin(), samples.end());
    if (!isTfmxSong(pair.song)) {
        return std::nullopt;
    }
    return pair;
}

void addOnce(std::vector<std::string>& names, std::string name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(std::move(name));
    }
}

} // namespace

bool isTfmxSong(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 10 || asciiLower(asText(bytes.first(4))) != "tfmx") {
        return false;
    }
    const std::string_view rest = asText(bytes.subspan(4));
    return rest.substr(0, 5) == "-SONG" || rest.substr(0, 6) == "_SONG " || asciiLower(rest.substr(0, 4)) == "song" ||
           rest[0] == ' ';
}

std::optional<TfmxPair> unpackTfmxContainer(std::span<const std::uint8_t> bytes) {
    if (auto pair = unpackTfmxMod(bytes)) {
        return pair;
    }
    return unpackTfmxPak(bytes);
}

std::vector<std::string> pairedFileNames(std::string_view name) {
    std::vector<std::string> names{std::string(name)};
    const std::size_t first = name.find('.');
    if (first != std::string_view::npos && first != 0) {
        const std::string prefix(name.substr(0, first));
        const std::string rest(name.substr(first + 1));
        addOnce(names, rest + "." + prefix);
        if (asciiLower(prefix) == "smpl") {
            addOnce(names, rest + ".sam");
        }
    }
    const std::size_t last = name.rfind('.');
    if (last != std::string_view::npos && last + 1 != name.size()) {
        const std::string base(name.substr(0, last));
        const std::string extension(name.substr(last + 1));
        addOnce(names, extension + "." + base);
        if (asciiLower(extension) == "smpl") {
            addOnce(names, base + ".sam");
        }
    }
    return names;
}

bool isSampleHalf(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path();
    auto regularFile = [&folder](const std::string& name) {
        std::error_code error;
        return std::filesystem::is_regular_file(folder / name, error);
    };
    if (asciiLower(path.extension().string()) == ".sam") {
        const std::string stem = path.stem().string();
        return regularFile(stem + ".tfx") || regularFile(stem + ".TFX");
    }
    const std::string name = path.filename().string();
    if (name.size() >= 5 && asciiLower(name.substr(0, 5)) == "smpl.") {
        const std::string rest = name.substr(5);
        return regularFile("mdat." + rest) || regularFile("MDAT." + rest);
    }
    return false;
}

} // namespace qz
