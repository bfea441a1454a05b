#include "decoders/chip/St1Module.h"

#include "decoders/chip/StcModule.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace qz::zx {
namespace {

constexpr std::size_t kSampleSize = 130; // 32 levels, 32 noise bytes, 32 tone additions, repeat, length
constexpr std::size_t kSamples = 15;     // numbered from 1
constexpr std::size_t kPositionsAt = 1950;
constexpr std::size_t kMapSize = 256;
constexpr std::size_t kLengthAt = 2462; // positions played - 1
constexpr std::size_t kOrnamentsAt = 2463;
constexpr std::size_t kOrnaments = 16;
constexpr std::size_t kDelayAt = 3007;
constexpr std::size_t kRowsAt = 3008;
constexpr std::size_t kPatternsAt = 3009;
constexpr std::size_t kPatternSize = 576; // 64 rows of three 3-byte cells
constexpr std::size_t kMaxPattern = 32;
constexpr std::size_t kLines = 32;

// The semitone above C of note names 1 to 7, A to G.
constexpr std::array<int, 8> kSemitones = {0, 9, 11, 0, 2, 4, 5, 7};

// The save slot of each pattern number, from 1: pattern n in slot n - 1 when the file holds that
// many, else the patterns the position map names are saved one after another in their order (the
// numbers past the last one played aside). Empty when the map names a pattern out of 1-32 or the
// file lacks a played one.
std::optional<std::array<std::size_t, kMaxPattern + 1>> patternSlots(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kPatternsAt + kPatternSize) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kMapSize; ++i) {
        const std::uint8_t number = bytes[kPositionsAt + 2 * i];
        if (number == 0 || number > kMaxPattern) {
            return std::nullopt;
        }
    }
    const std::size_t saved = (bytes.size() - kPatternsAt) / kPatternSize;
    const std::size_t played = std::size_t{bytes[kLengthAt]} + 1;
    std::size_t last = 0;
    for (std::size_t i = 0; i < played; ++i) {
        last = std::max<std::size_t>(last, bytes[kPositionsAt + 2 * i]);
    }
    std::array<std::size_t, kMaxPattern + 1> slots{};
    if (last <= saved) {
        for (std::size_t n = 1; n <= kMaxPattern; ++n) {
            slots[n] = n - 1;
        }
        return slots;
    }
    std::array<bool, kMaxPattern + 1> named{};
    for (std::size_t i = 0; i < kMapSize; ++i) {
        named[bytes[kPositionsAt + 2 * i]] = true;
    }
    std::size_t next = 0;
    for (std::size_t n = 1; n <= last; ++n) {
        if (named[n]) {
            slots[n] = next++;
        }
    }
    if (next > saved) {
        return std::nullopt;
    }
    return slots;
}

// The compiled channel of one pattern: per row an empty code, or the sample, the effect and the
// note or rest. An envelope is written again only when it changes within the pattern, as the
// compiler does, so repeating it does not restart it.
void compileChannel(const ModuleBytes& module, std::size_t slot, std::size_t channel, std::size_t rows,
                    std::vector<std::uint8_t>& out) {
    constexpr std::pair<int, int> kNone{-1, -1};
    std::pair<int, int> envelope = kNone; // shape, period
    for (std::size_t row = 0; row < rows; ++row) {
        const std::size_t cell = kPatternsAt + slot * kPatternSize + 9 * row + 3 * channel;
        const std::uint8_t note = module.at(cell);
        const std::uint8_t effectAndSample = module.at(cell + 1);
        const std::uint8_t parameter = module.at(cell + 2);
        if ((note >> 4) == 0) {
            out.push_back(0x81);
            continue;
        }
        if ((effectAndSample >> 4) != 0) {
            out.push_back(static_cast<std::uint8_t>(0x60 + (effectAndSample >> 4)));
        }
        const int effect = effectAndSample & 0x0F;
        if (effect >= 7 && effect <= 14) {
            if (envelope != std::pair{effect, int{parameter}}) {
                out.insert(out.end(), {static_cast<std::uint8_t>(0x80 + effect), parameter});
                envelope = {effect, parameter};
            }
        } else if (effect == 1 || effect == 15) {
            out.push_back(static_cast<std::uint8_t>(0x70 + (effect == 15 ? parameter & 0x0F : 0)));
            envelope = kNone;
        }
        if ((note & 0x80) != 0) {
            out.push_back(0x80);
            continue;
        }
        const int name = note >> 4;
        const int sharp = (note >> 3) & 1;
        if (sharp != 0 && (name == 2 || name == 5)) {
            module.fail("nota non valida nella riga " + std::to_string(row + 1) + " del pattern salvato " +
                        std::to_string(slot + 1));
        }
        out.push_back(static_cast<std::uint8_t>(kSemitones[static_cast<std::size_t>(name)] + 12 * (note & 7) + sharp));
    }
    out.push_back(0xFF);
}

StcTables compile(const ModuleBytes& module, const std::array<std::size_t, kMaxPattern + 1>& slots,
                  std::vector<std::uint8_t>& streams) {
    StcTables tables;
    tables.delay = module.at(kDelayAt);
    for (std::size_t n = 1; n <= kSamples; ++n) {
        const std::size_t at = (n - 1) * kSampleSize;
        tables.samples.push_back(static_cast<std::uint8_t>(n));
        for (std::size_t line = 0; line < kLines; ++line) {
            const std::uint16_t addition = module.le16(at + 2 * kLines + 2 * line);
            const std::uint8_t noise = module.at(at + kLines + line);
            tables.samples.insert(tables.samples.end(),
                                  {static_cast<std::uint8_t>((module.at(at + line) & 0x0F) | (addition >> 4 & 0xF0)),
                                   static_cast<std::uint8_t>((noise & 0xDF) | ((addition & 0x1000) != 0 ? 0x20 : 0)),
                                   static_cast<std::uint8_t>(addition)});
        }
        tables.samples.push_back(module.at(at + 4 * kLines));
        tables.samples.push_back(module.at(at + 4 * kLines + 1));
    }
    const std::size_t played = std::size_t{module.at(kLengthAt)} + 1;
    std::array<bool, kMaxPattern + 1> compiled{};
    const std::size_t rows = module.at(kRowsAt);
    for (std::size_t i = 0; i < played; ++i) {
        const std::uint8_t number = module.at(kPositionsAt + 2 * i);
        tables.positions.push_back(number);
        tables.positions.push_back(module.at(kPositionsAt + 2 * i + 1));
        if (compiled[number]) {
            continue;
        }
        compiled[number] = true;
        tables.patterns.push_back(number);
        for (std::size_t c = 0; c < 3; ++c) {
            tables.patterns.push_back(static_cast<std::uint8_t>(streams.size()));
            tables.patterns.push_back(static_cast<std::uint8_t>(streams.size() >> 8));
            compileChannel(module, slots[number], c, rows, streams);
        }
    }
    for (std::size_t n = 0; n < kOrnaments; ++n) {
        tables.ornaments.push_back(static_cast<std::uint8_t>(n));
        for (std::size_t i = 0; i < kLines; ++i) {
            tables.ornaments.push_back(module.at(kOrnamentsAt + kLines * n + i));
        }
    }
    return tables;
}

} // namespace

bool isSt1(const std::vector<std::uint8_t>& bytes) {
    if (!patternSlots(bytes) || bytes[kDelayAt] == 0 || bytes[kRowsAt] == 0 || bytes[kRowsAt] > 64) {
        return false;
    }
    for (std::size_t n = 0; n < kSamples; ++n) {
        const std::size_t at = n * kSampleSize;
        for (std::size_t line = 0; line < kLines; ++line) {
            if (bytes[at + line] > 0x0F || (bytes[at + kLines + line] & 0x20) != 0 ||
                bytes[at + 2 * kLines + 2 * line + 1] > 0x1F) {
                return false;
            }
        }
    }
    return true;
}

Song readSt1(const std::vector<std::uint8_t>& bytes) {
    const ModuleBytes module(bytes, "ST1");
    const auto slots = patternSlots(bytes);
    if (!slots) {
        module.fail("le posizioni suonano pattern che il file non ha");
    }
    std::vector<std::uint8_t> streams;
    const StcTables tables = compile(module, *slots, streams);
    Song song = playStc(tables, streams, "ST1", false);
    song.program = "Sound Tracker";
    return song;
}

} // namespace qz::zx
