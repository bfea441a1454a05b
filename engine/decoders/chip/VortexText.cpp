#include "decoders/chip/VortexText.h"

#include "core/Decoder.h"
#include "core/Text.h"
#include "decoders/chip/Pt3Module.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qz::zx {
namespace {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void fail(const std::string& reason) {
    throw DecoderError("modulo di testo di Vortex Tracker danneggiato: " + reason);
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'V') { // sample numbers go up to V (31)
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'v') {
        return c - 'a' + 10;
    }
    return -1;
}

// A hexadecimal field, or none when it is all dots (nothing set); anything else is an error.
std::optional<int> field(std::string_view text, std::string_view what, int base = 16) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || c == '-'; })) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : text) {
        const int digit = hexDigit(c);
        if (digit < 0 || digit >= base) {
            fail(std::string(what) + " non valido: \"" + std::string(text) + "\"");
        }
        value = value * base + digit;
    }
    return value;
}

int number(std::string_view text, std::string_view what) {
    text = trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 6 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        fail(std::string(what) + " non valido: \"" + std::string(text) + "\"");
    }
    const int value = std::stoi(std::string(text));
    return negative ? -value : value;
}

// A list like "0,1,L2": the values and the index of the one marked L (0 without a mark).
std::pair<std::vector<int>, std::size_t> loopedList(std::string_view text, std::string_view what) {
    std::vector<int> values;
    std::size_t loop = 0;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        std::string_view item = trim(text.substr(0, comma));
        if (!item.empty() && (item.front() == 'L' || item.front() == 'l')) {
            loop = values.size();
            item.remove_prefix(1);
        }
        values.push_back(number(item, what));
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    }
    return {values, loop};
}

struct Section {
    std::string name; // "Module", "Ornament1", "Sample1", "Pattern0"
    std::vector<std::string_view> lines;
};

struct Row {
    std::optional<int> envelopePeriod;
    std::optional<int> noise;
    struct Channel {
        int note = -1; // -1 nothing, -2 release
        std::optional<int> sample;
        std::optional<int> envelope; // 1 to 14 a shape, 15 envelope off
        std::optional<int> ornament;
        std::optional<int> volume;
        int command = 0;
        int delay = 0;
        int parameter = 0;
    };
    std::array<Channel, 3> channels;
};

int noteNumber(std::string_view text) {
    static constexpr std::string_view kNames[] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                  "F#", "G-", "G#", "A-", "A#", "B-"};
    if (text == "---") {
        return -1;
    }
    if (text == "R--") {
        return -2;
    }
    for (std::size_t i = 0; i < 12; ++i) {
        if (text.substr(0, 2) == kNames[i] && text[2] >= '1' && text[2] <= '8') {
            return static_cast<int>(i) + 12 * (text[2] - '1');
        }
    }
    fail("nota non valida: \"" + std::string(text) + "\"");
}

// "eeee|nn|nnn siyv cdpp|nnn siyv cdpp|nnn siyv cdpp"
Row parseRow(std::string_view line) {
    std::array<std::string_view, 5> parts;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t bar = line.find('|');
        if ((bar == std::string_view::npos) != (i == parts.size() - 1)) {
            fail("riga di pattern non valida: \"" + std::string(line) + "\"");
        }
        parts[i] = line.substr(0, bar);
        line = bar == std::string_view::npos ? std::string_view{} : line.substr(bar + 1);
    }
    Row row;
    row.envelopePeriod = field(trim(parts[0]), "periodo dell'inviluppo");
    row.noise = field(trim(parts[1]), "rumore");
    for (std::size_t c = 0; c < 3; ++c) {
        const std::string_view text = trim(parts[2 + c]);
        if (text.size() != 13 || text[3] != ' ' || text[8] != ' ') {
            fail("canale di pattern non valido: \"" + std::string(text) + "\"");
        }
        Row::Channel& ch = row.channels[c];
        ch.note = noteNumber(text.substr(0, 3));
        ch.sample = field(text.substr(4, 1), "sample", 32);
        ch.envelope = field(text.substr(5, 1), "inviluppo");
        ch.ornament = field(text.substr(6, 1), "ornamento");
        ch.volume = field(text.substr(7, 1), "volume");
        ch.command = field(text.substr(9, 1), "comando").value_or(0);
        ch.delay = field(text.substr(10, 1), "ritardo").value_or(0);
        ch.parameter = field(text.substr(11, 2), "parametro").value_or(0);
    }
    return row;
}

void putLe16(Bytes& out, std::size_t at, int value) {
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void pushLe16(Bytes& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// One channel's row in the binary form: settings, the note, then the command's parameters.
void encodeChannel(const Row& row, const Row::Channel& ch, bool first, int& lastPeriod, Bytes& out) {
    if (first && row.noise) {
        out.push_back(static_cast<std::uint8_t>(0x20 + (*row.noise & 0x1F)));
    }
    if (ch.envelope && *ch.envelope == 15) {
        out.push_back(0xB0);
    } else if (ch.envelope && *ch.envelope > 0) {
        lastPeriod = row.envelopePeriod.value_or(lastPeriod);
        out.push_back(static_cast<std::uint8_t>(0xB1 + *ch.envelope));
        out.push_back(static_cast<std::uint8_t>(lastPeriod >> 8));
        out.push_back(static_cast<std::uint8_t>(lastPeriod));
    }
    if (ch.ornament) {
        out.push_back(static_cast<std::uint8_t>(0x40 + *ch.ornament));
    }
    if (ch.sample && *ch.sample > 0) {
        out.push_back(static_cast<std::uint8_t>(0xD0 + *ch.sample));
    }
    if (ch.volume && *ch.volume > 0) {
        out.push_back(static_cast<std::uint8_t>(0xC0 + *ch.volume));
    }
    // Text commands and their binary numbers.
    static const std::map<int, std::uint8_t> kCommands = {{1, 1}, {2, 1}, {3, 2},  {4, 3}, {5, 4},
                                                          {6, 5}, {9, 8}, {10, 8}, {11, 9}};
    const auto command = kCommands.find(ch.command);
    const bool hasCommand = command != kCommands.end() && !(ch.command == 11 && ch.parameter == 0);
    if (hasCommand) {
        out.push_back(command->second);
    }
    out.push_back(ch.note >= 0 ? static_cast<std::uint8_t>(0x50 + ch.note) : ch.note == -2 ? 0xC0 : 0xD0);
    if (!hasCommand) {
        return;
    }
    switch (ch.command) {
    case 1: // slide up: the period falls
    case 2:
        out.push_back(static_cast<std::uint8_t>(ch.delay));
        pushLe16(out, ch.command == 1 ? -ch.parameter : ch.parameter);
        break;
    case 3:
        out.push_back(static_cast<std::uint8_t>(ch.delay));
        pushLe16(out, 0);
        pushLe16(out, ch.parameter);
        break;
    case 4:
    case 5:
    case 11:
        out.push_back(static_cast<std::uint8_t>(ch.parameter));
        break;
    case 6:
        out.push_back(static_cast<std::uint8_t>(ch.parameter >> 4));
        out.push_back(static_cast<std::uint8_t>(ch.parameter & 15));
        break;
    default: // 9 and 10: envelope slide up and down
        out.push_back(static_cast<std::uint8_t>(ch.delay));
        pushLe16(out, ch.command == 9 ? ch.parameter : -ch.parameter);
        break;
    }
}

// "TNE +000_ +00_ F_ L": masks, tone offset, noise or envelope offset, volume, loop mark.
Bytes encodeSampleLine(std::string_view line, bool& loopHere) {
    line = trim(line);
    if (line.size() < 17 || line[3] != ' ' || line[9] != ' ' || line[14] != ' ') {
        fail("riga di sample non valida: \"" + std::string(line) + "\"");
    }
    const bool tone = line[0] == 'T';
    const bool noise = line[1] == 'N';
    const bool envelope = line[2] == 'E';
    const int toneOffset = field(line.substr(5, 3), "tono").value_or(0) * (line[4] == '-' ? -1 : 1);
    const bool toneAccumulates = line[8] == '^';
    const int offset = field(line.substr(11, 2), "rumore").value_or(0) * (line[10] == '-' ? -1 : 1);
    const bool offsetAccumulates = line[13] == '^';
    const int volume = field(line.substr(15, 1), "volume").value_or(0);
    const char slide = line[16];
    loopHere = line.size() >= 19 && line[18] == 'L';
    std::uint8_t b0 = static_cast<std::uint8_t>((offset & 0x1F) << 1);
    if (!envelope) {
        b0 |= 1;
    }
    if (slide == '+') {
        b0 |= 0xC0;
    } else if (slide == '-') {
        b0 |= 0x80;
    }
    std::uint8_t b1 = static_cast<std::uint8_t>(volume & 0x0F);
    b1 |= tone ? 0 : 0x10;
    b1 |= offsetAccumulates ? 0x20 : 0;
    b1 |= toneAccumulates ? 0x40 : 0;
    b1 |= noise ? 0 : 0x80;
    return {b0, b1, static_cast<std::uint8_t>(toneOffset), static_cast<std::uint8_t>(toneOffset >> 8)};
}

std::vector<Section> sections(std::string_view text) {
    std::vector<Section> result;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            result.push_back({std::string(line.substr(1, line.size() - 2)), {}});
        } else if (!line.empty() && !result.empty()) {
            result.back().lines.push_back(line);
        }
    }
    return result;
}

// The numbered sections of one kind ("Sample" 1 to 31 and so on).
std::optional<int> numbered(const std::string& name, std::string_view kind) {
    if (name.size() <= kind.size() || name.compare(0, kind.size(), kind) != 0) {
        return std::nullopt;
    }
    return number(std::string_view(name).substr(kind.size()), kind);
}

// One [Module] and the sections after it, as a binary Pro Tracker 3 module.
Bytes encodeModule(const std::vector<Section>& all, std::size_t from, std::size_t to) {
    std::map<std::string, std::string> keys;
    for (std::string_view line : all[from].lines) {
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            keys[std::string(trim(line.substr(0, equals)))] = std::string(trim(line.substr(equals + 1)));
        }
    }
    const std::string version = keys.count("Version") != 0 ? keys["Version"] : "3.6";
    Bytes out(0xC9, ' ');
    const std::string magic = "ProTracker 3." + std::string(1, version.size() >= 3 ? version[2] : '6');
    std::memcpy(out.data(), magic.data(), magic.size());
    std::memcpy(out.data() + 15, "compilation of", 14);
    const std::string title = keys["Title"].substr(0, 32);
    const std::string author = keys["Author"].substr(0, 32);
    std::memcpy(out.data() + 0x1E, title.data(), title.size());
    std::memcpy(out.data() + 0x3E, " by ", 4);
    std::memcpy(out.data() + 0x42, author.data(), author.size());
    out[0x63] = static_cast<std::uint8_t>(keys.count("NoteTable") != 0 ? number(keys["NoteTable"], "NoteTable") : 2);
    out[0x64] = static_cast<std::uint8_t>(keys.count("Speed") != 0 ? number(keys["Speed"], "Speed") : 3);
    const auto [order, loop] = loopedList(keys["PlayOrder"], "PlayOrder");
    if (order.empty() || order.size() > 255) {
        fail("PlayOrder vuoto o troppo lungo");
    }
    out[0x65] = static_cast<std::uint8_t>(order.size());
    out[0x66] = static_cast<std::uint8_t>(loop);

    std::map<int, std::vector<Row>> patterns;
    std::map<int, Bytes> samples;
    std::map<int, Bytes> ornaments;
    for (std::size_t s = from + 1; s < to; ++s) {
        const Section& section = all[s];
        if (const auto p = numbered(section.name, "Pattern")) {
            std::vector<Row>& rows = patterns[*p];
            for (std::string_view line : section.lines) {
                rows.push_back(parseRow(line));
            }
        } else if (const auto n = numbered(section.name, "Sample")) {
            Bytes sample = {0, 0};
            for (std::string_view line : section.lines) {
                bool loopHere = false;
                const Bytes encoded = encodeSampleLine(line, loopHere);
                if (loopHere) {
                    sample[0] = static_cast<std::uint8_t>((sample.size() - 2) / 4);
                }
                sample.insert(sample.end(), encoded.begin(), encoded.end());
            }
            if (section.lines.size() > 255) {
                fail("il sample " + std::to_string(*n) + " ha più di 255 righe");
            }
            sample[1] = static_cast<std::uint8_t>((sample.size() - 2) / 4);
            samples[*n] = sample;
        } else if (const auto o = numbered(section.name, "Ornament")) {
            const auto [shifts, ornamentLoop] =
                loopedList(section.lines.empty() ? std::string_view("0") : section.lines[0], "ornamento");
            if (shifts.size() > 255) {
                fail("l'ornamento " + std::to_string(*o) + " ha più di 255 valori");
            }
            Bytes ornament = {static_cast<std::uint8_t>(ornamentLoop), static_cast<std::uint8_t>(shifts.size())};
            for (int shift : shifts) {
                ornament.push_back(static_cast<std::uint8_t>(shift));
            }
            ornaments[*o] = ornament;
        }
    }
    for (int p : order) {
        if (patterns.count(p) == 0 || patterns[p].empty() || p < 0 || p > 84) {
            fail("il pattern " + std::to_string(p) + " di PlayOrder non c'è");
        }
        out.push_back(static_cast<std::uint8_t>(p * 3));
    }
    out.push_back(0xFF);
    const int highest = patterns.rbegin()->first;
    const std::size_t table = out.size();
    putLe16(out, 0x67, static_cast<int>(table));
    out.resize(table + 6 * static_cast<std::size_t>(highest + 1));
    int lastPeriod = 0;
    for (const auto& [p, rows] : patterns) {
        if (p < 0 || p > highest) {
            continue;
        }
        for (std::size_t c = 0; c < 3; ++c) {
            putLe16(out, table + 6 * static_cast<std::size_t>(p) + 2 * c, static_cast<int>(out.size()));
            out.insert(out.end(), {0xB1, 1});
            for (const Row& row : rows) {
                encodeChannel(row, row.channels[c], c == 0, lastPeriod, out);
            }
            if (c == 0) {
                out.push_back(0);
            }
        }
    }
    const Bytes silentSample = {0, 1, 0x01, 0x90, 0, 0};
    const Bytes plainOrnament = {0, 1, 0};
    for (int n = 0; n < 32; ++n) {
        putLe16(out, 0x69 + 2 * n, static_cast<int>(out.size()));
        const Bytes& sample = samples.count(n) != 0 ? samples[n] : silentSample;
        out.insert(out.end(), sample.begin(), sample.end());
    }
    for (int n = 0; n < 16; ++n) {
        putLe16(out, 0xA9 + 2 * n, static_cast<int>(out.size()));
        const Bytes& ornament = ornaments.count(n) != 0 ? ornaments[n] : plainOrnament;
        out.insert(out.end(), ornament.begin(), ornament.end());
    }
    if (out.size() > 0xFFFF) {
        fail("il modulo supera i 65535 byte");
    }
    return out;
}

} // namespace

bool isVortexText(const std::vector<std::uint8_t>& bytes) {
    constexpr std::string_view kModule = "[Module]";
    std::size_t at = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        at = 3;
    }
    while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\r' || bytes[at] == '\n' || bytes[at] == '\t')) {
        ++at;
    }
    return bytes.size() - at >= kModule.size() && std::memcmp(bytes.data() + at, kModule.data(), kModule.size()) == 0;
}

Song readVortexText(const std::vector<std::uint8_t>& bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::vector<Section> all = sections(text);
    std::vector<std::size_t> modules;
    for (std::size_t s = 0; s < all.size(); ++s) {
        if (all[s].name == "Module") {
            modules.push_back(s);
        }
    }
    if (modules.empty() || modules.size() > 2) {
        fail("servono una o due sezioni [Module]");
    }
    modules.push_back(all.size());
    Bytes binary = encodeModule(all, modules[0], modules[1]);
    if (modules.size() == 3) {
        const Bytes second = encodeModule(all, modules[1], modules[2]);
        const std::size_t firstSize = binary.size();
        binary.insert(binary.end(), second.begin(), second.end());
        binary.insert(binary.end(), {'P', 'T', '3', '!', static_cast<std::uint8_t>(firstSize),
                                     static_cast<std::uint8_t>(firstSize >> 8), 'P', 'T', '3', '!',
                                     static_cast<std::uint8_t>(second.size()),
                                     static_cast<std::uint8_t>(second.size() >> 8), '0', '2', 'T', 'S'});
    }
    Song song = readPt3(binary);
    song.format = "TXT";
    song.program = "Vortex Tracker II" + std::string(modules.size() == 3 ? " (TurboSound)" : "");
    return song;
}

} // namespace qz::zx
