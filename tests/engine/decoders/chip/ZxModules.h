#pragma once

// Makes ZX Spectrum tracker modules and register streams for the tests.
#include "ChipTestSupport.h"

#include <array>
#include <string>
#include <vector>

namespace qz::test {

inline constexpr double kSpectrumClock = 1773400;

// The pitch of a tone period on the Spectrum's chip, which counts 16 clock cycles a step.
inline double toneHertz(int period) {
    return kSpectrumClock / (16.0 * period);
}

// A Pro Tracker 3 module. Each pattern holds the bytes of its three channels; channel A's bytes
// end with the 0 that ends the pattern.
struct Pt3Spec {
    std::string magic = "ProTracker 3.6 compilation of "; // 30 bytes
    std::string title = "Test";
    std::string author = "Quaverlark";
    int table = 3;
    int delay = 3;
    std::vector<std::vector<Bytes>> patterns;
    std::vector<int> order;
    int loop = 0;
    std::vector<Bytes> samples;     // sample 1 up: loop, length, four bytes per line
    std::vector<Bytes> ornaments;   // ornament 0 up: loop, length, one signed shift per line
    std::size_t patternTableAt = 0; // where the pattern table goes; 0 puts it after the positions
    int turboSoundPatterns = 0;     // for both chips in one module: how many patterns it holds
};

// Sample 1 of the tests: one line, tone at the note, level 15, noise off, looped.
inline Bytes pt3ToneSample() {
    return {0, 1, 0x00, 0x8F, 0x00, 0x00};
}

// A channel that sounds `note` with `ornament` and sample `sample` for `rows` rows.
inline Bytes pt3Note(int note, int ornament, int rows, int sample = 1) {
    return {0xB1,
            static_cast<std::uint8_t>(rows),
            static_cast<std::uint8_t>(0xD0 + sample),
            static_cast<std::uint8_t>(0x40 + ornament),
            0xCF,
            static_cast<std::uint8_t>(0x50 + note)};
}

// A channel that stays silent for `rows` rows.
inline Bytes pt3Rest(int rows) {
    return {0xB1, static_cast<std::uint8_t>(rows), 0xD0};
}

inline Bytes withEnd(Bytes channel) {
    channel.push_back(0);
    return channel;
}

inline Bytes makePt3(const Pt3Spec& spec) {
    Bytes out(0xC9, 0);
    std::copy(spec.magic.begin(), spec.magic.end(), out.begin());
    std::copy(spec.title.begin(), spec.title.end(), out.begin() + 0x1E);
    std::copy_n(" by ", 4, out.begin() + 0x3E);
    std::copy(spec.author.begin(), spec.author.end(), out.begin() + 0x42);
    out[0x62] = static_cast<std::uint8_t>(spec.turboSoundPatterns != 0 ? spec.turboSoundPatterns : ' ');
    out[0x63] = static_cast<std::uint8_t>(spec.table);
    out[0x64] = static_cast<std::uint8_t>(spec.delay);
    out[0x65] = static_cast<std::uint8_t>(spec.order.size());
    out[0x66] = static_cast<std::uint8_t>(spec.loop);
    for (int pattern : spec.order) {
        out.push_back(static_cast<std::uint8_t>(pattern * 3));
    }
    out.push_back(0xFF);
    const std::size_t table = out.size();
    out.resize(out.size() + 6 * spec.patterns.size());
    putLe16(out, 0x67, static_cast<std::uint32_t>(spec.patternTableAt != 0 ? spec.patternTableAt : table));
    for (std::size_t p = 0; p < spec.patterns.size(); ++p) {
        for (std::size_t c = 0; c < 3; ++c) {
            putLe16(out, table + 6 * p + 2 * c, static_cast<std::uint32_t>(out.size()));
            const Bytes& channel = spec.patterns[p][c];
            out.insert(out.end(), channel.begin(), channel.end());
        }
    }
    std::vector<std::size_t> sampleAt;
    for (const Bytes& sample : spec.samples) {
        sampleAt.push_back(out.size());
        out.insert(out.end(), sample.begin(), sample.end());
    }
    std::vector<std::size_t> ornamentAt;
    for (const Bytes& ornament : spec.ornaments) {
        ornamentAt.push_back(out.size());
        out.insert(out.end(), ornament.begin(), ornament.end());
    }
    // Sample 0 and unused numbers point at the first sample, unused ornaments at the first one.
    for (std::size_t s = 0; s < 32; ++s) {
        const std::size_t index = s >= 1 && s <= sampleAt.size() ? s - 1 : 0;
        putLe16(out, 0x69 + 2 * s, static_cast<std::uint32_t>(sampleAt.empty() ? 0 : sampleAt[index]));
    }
    for (std::size_t o = 0; o < 16; ++o) {
        const std::size_t index = o < ornamentAt.size() ? o : 0;
        putLe16(out, 0xA9 + 2 * o, static_cast<std::uint32_t>(ornamentAt.empty() ? 0 : ornamentAt[index]));
    }
    return out;
}

// Two modules as a TurboSound pair.
inline Bytes makeTurboSound(const Bytes& first, const Bytes& second) {
    Bytes out = first;
    out.insert(out.end(), second.begin(), second.end());
    const std::size_t footer = out.size();
    out.resize(footer + 16);
    std::copy_n("PT3!", 4, out.begin() + static_cast<std::ptrdiff_t>(footer));
    putLe16(out, footer + 4, static_cast<std::uint32_t>(first.size()));
    std::copy_n("PT3!", 4, out.begin() + static_cast<std::ptrdiff_t>(footer + 6));
    putLe16(out, footer + 10, static_cast<std::uint32_t>(second.size()));
    std::copy_n("02TS", 4, out.begin() + static_cast<std::ptrdiff_t>(footer + 12));
    return out;
}

// A PSG register stream, written with the helpers below.
struct PsgStream {
    Bytes bytes = {'P', 'S', 'G', 0x1A, 10, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

    PsgStream& write(int reg, int value) {
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value)});
        return *this;
    }
    // Voice `voice` at a tone period, volume 15, tone alone in the mixer.
    PsgStream& tone(int voice, std::uint32_t period) {
        write(2 * voice, static_cast<int>(period & 0xFF)).write(2 * voice + 1, static_cast<int>(period >> 8));
        return write(7, 0x38).write(8 + voice, 15);
    }
    PsgStream& interrupts(int count) {
        for (; count >= 4 * 255; count -= 4 * 255) {
            bytes.insert(bytes.end(), {0xFE, 255});
        }
        if (count >= 4) {
            bytes.insert(bytes.end(), {0xFE, static_cast<std::uint8_t>(count / 4)});
        }
        bytes.insert(bytes.end(), static_cast<std::size_t>(count % 4), 0xFF);
        return *this;
    }
};

// A Sound Tracker compiled module. Patterns are numbered from 1 in the order given; channel A's
// bytes end with the 0xFF that ends the pattern.
struct StcSpec {
    int delay = 3;
    std::string id = "SONG BY ST COMPILE";
    std::vector<std::vector<Bytes>> patterns;
    std::vector<std::pair<int, int>> positions; // pattern number, transposition
    std::vector<Bytes> samples;                 // 99 bytes each, numbered by their first byte
    std::vector<Bytes> ornaments;               // 33 bytes each, numbered by their first byte
};

// A sample of 32 lines at level 15 with the tone alone, repeating from its first line.
inline Bytes stcToneSample(int number) {
    Bytes sample(99, 0);
    sample[0] = static_cast<std::uint8_t>(number);
    for (std::size_t line = 0; line < 32; ++line) {
        sample[1 + 3 * line] = 0x0F;
        sample[2 + 3 * line] = 0x80; // noise off
    }
    sample[97] = 1;
    sample[98] = 32;
    return sample;
}

inline Bytes stcOrnament(int number, int shift) {
    Bytes ornament(33, static_cast<std::uint8_t>(shift));
    ornament[0] = static_cast<std::uint8_t>(number);
    return ornament;
}

// A channel that sounds `note` with `sample` and `ornament` for `rows` rows.
inline Bytes stcNote(int note, int sample, int ornament, int rows) {
    return {static_cast<std::uint8_t>(0x60 + sample), static_cast<std::uint8_t>(0x70 + ornament),
            static_cast<std::uint8_t>(0xA1 + rows - 1), static_cast<std::uint8_t>(note)};
}

inline Bytes stcRest(int rows) {
    return {static_cast<std::uint8_t>(0xA1 + rows - 1), 0x80};
}

inline Bytes makeStc(const StcSpec& spec) {
    Bytes out(27, 0);
    out[0] = static_cast<std::uint8_t>(spec.delay);
    std::copy(spec.id.begin(), spec.id.end(), out.begin() + 7);
    for (const Bytes& sample : spec.samples) {
        out.insert(out.end(), sample.begin(), sample.end());
    }
    putLe16(out, 1, static_cast<std::uint32_t>(out.size()));
    out.push_back(static_cast<std::uint8_t>(spec.positions.size() - 1));
    for (const auto& [pattern, transposition] : spec.positions) {
        out.push_back(static_cast<std::uint8_t>(pattern));
        out.push_back(static_cast<std::uint8_t>(transposition));
    }
    putLe16(out, 3, static_cast<std::uint32_t>(out.size()));
    for (const Bytes& ornament : spec.ornaments) {
        out.insert(out.end(), ornament.begin(), ornament.end());
    }
    putLe16(out, 5, static_cast<std::uint32_t>(out.size()));
    const std::size_t table = out.size();
    out.resize(table + 7 * spec.patterns.size());
    out.push_back(0xFF);
    for (std::size_t p = 0; p < spec.patterns.size(); ++p) {
        out[table + 7 * p] = static_cast<std::uint8_t>(p + 1);
        for (std::size_t c = 0; c < 3; ++c) {
            putLe16(out, table + 7 * p + 1 + 2 * c, static_cast<std::uint32_t>(out.size()));
            out.insert(out.end(), spec.patterns[p][c].begin(), spec.patterns[p][c].end());
        }
    }
    return out;
}

// An uncompiled Sound Tracker module, as the editor saves its memory: 15 samples, the map of 256
// positions (those not given play pattern 1), 17 ornaments, then the patterns, numbered from 1.
struct St1Spec {
    int delay = 3;
    int rows = 16;
    std::vector<std::pair<int, int>> positions; // pattern number, transposition
    std::vector<Bytes> samples;                 // 130 bytes each, from sample 1
    std::vector<Bytes> ornaments;               // 32 shifts each, from ornament 0
    std::vector<Bytes> patterns;                // 576 bytes each: 64 rows of channels A, B, C
};

// Levels, noise bytes, little-endian additions (bit 12 set adds), repeat and its length.
inline Bytes st1Sample(int level, std::uint8_t noise, int addition, int repeat, int length) {
    Bytes sample(130, 0);
    for (std::size_t line = 0; line < 32; ++line) {
        sample[line] = static_cast<std::uint8_t>(level);
        sample[32 + line] = noise;
        putLe16(sample, 64 + 2 * line, static_cast<std::uint32_t>(addition));
    }
    sample[128] = static_cast<std::uint8_t>(repeat);
    sample[129] = static_cast<std::uint8_t>(length);
    return sample;
}

// Level 15, the tone alone, repeating from its first line.
inline Bytes st1ToneSample() {
    return st1Sample(15, 0x80, 0, 1, 32);
}

// A note by name (1-7 for A-G), sharp and octave (0-7), as a cell's first byte.
inline std::uint8_t st1Note(int name, bool sharp, int octave) {
    return static_cast<std::uint8_t>(name << 4 | (sharp ? 8 : 0) | octave);
}

inline constexpr std::uint8_t kSt1Rest = 0x80;

inline void putSt1Cell(Bytes& pattern, int row, int channel, std::uint8_t note, int sample, int effect, int parameter) {
    const auto at = static_cast<std::size_t>(9 * row + 3 * channel);
    pattern[at] = note;
    pattern[at + 1] = static_cast<std::uint8_t>(sample << 4 | effect);
    pattern[at + 2] = static_cast<std::uint8_t>(parameter);
}

inline Bytes makeSt1(const St1Spec& spec) {
    Bytes out(3009, 0);
    for (std::size_t i = 0; i < spec.samples.size(); ++i) {
        std::copy(spec.samples[i].begin(), spec.samples[i].end(), out.begin() + static_cast<std::ptrdiff_t>(130 * i));
    }
    for (std::size_t i = 0; i < 256; ++i) {
        const auto [pattern, transposition] = i < spec.positions.size() ? spec.positions[i] : std::pair{1, 0};
        out[1950 + 2 * i] = static_cast<std::uint8_t>(pattern);
        out[1951 + 2 * i] = static_cast<std::uint8_t>(transposition);
    }
    out[2462] = static_cast<std::uint8_t>(spec.positions.size() - 1);
    for (std::size_t i = 0; i < spec.ornaments.size(); ++i) {
        std::copy(spec.ornaments[i].begin(), spec.ornaments[i].end(),
                  out.begin() + static_cast<std::ptrdiff_t>(2463 + 32 * i));
    }
    out[3007] = static_cast<std::uint8_t>(spec.delay);
    out[3008] = static_cast<std::uint8_t>(spec.rows);
    for (const Bytes& pattern : spec.patterns) {
        out.insert(out.end(), pattern.begin(), pattern.end());
    }
    return out;
}

// A Sound Tracker module recompiled for KSA's player: channel streams in the compiled module's codes
// (channel A's ending with 0xFF), samples and ornaments numbered from 0 behind lists of offsets,
// which `loadAddress` links to where the module is loaded.
struct St3Spec {
    int delay = 3;
    std::string title; // behind KSA's signature, when there is one
    std::size_t loadAddress = 0;
    std::vector<std::vector<Bytes>> patterns;
    std::vector<std::pair<int, int>> positions; // pattern from 0, transposition
    std::vector<Bytes> samples;                 // loop begin, loop end, 32 lines of 4 bytes
    std::vector<Bytes> ornaments;               // 32 shifts each
};

// Every line the same: a signed tone deviation (added to the period), the level byte (bit 4 the
// tone mask, bit 7 the noise mask) and the noise.
inline Bytes st3Sample(int tone, std::uint8_t level, std::uint8_t noise, int loopBegin, int loopEnd) {
    Bytes sample = {static_cast<std::uint8_t>(loopBegin), static_cast<std::uint8_t>(loopEnd)};
    for (int line = 0; line < 32; ++line) {
        sample.insert(sample.end(),
                      {static_cast<std::uint8_t>(tone), static_cast<std::uint8_t>(tone >> 8), level, noise});
    }
    return sample;
}

inline Bytes st3ToneSample() {
    return st3Sample(0, 0x8F, 0, 1, 31);
}

inline Bytes makeSt3(const St3Spec& spec) {
    Bytes out(9, 0);
    out[0] = static_cast<std::uint8_t>(spec.delay);
    if (!spec.title.empty()) {
        std::string signature = "KSA SOFTWARE COMPILATION OF " + spec.title;
        signature.resize(55, ' ');
        out.insert(out.end(), signature.begin(), signature.end());
    }
    const auto list = [&](const std::vector<Bytes>& items) {
        std::vector<std::uint32_t> at;
        for (const Bytes& item : items) {
            at.push_back(static_cast<std::uint32_t>(out.size() + spec.loadAddress));
            out.insert(out.end(), item.begin(), item.end());
        }
        return at;
    };
    const auto putList = [&](const std::vector<std::uint32_t>& at) {
        out.push_back(static_cast<std::uint8_t>(at.size()));
        for (const std::uint32_t pointer : at) {
            out.resize(out.size() + 2);
            putLe16(out, out.size() - 2, pointer);
        }
    };
    const std::vector<std::uint32_t> samples = list(spec.samples);
    putLe16(out, 1, static_cast<std::uint32_t>(out.size()));
    out.push_back(static_cast<std::uint8_t>(spec.positions.size()));
    for (const auto& [pattern, transposition] : spec.positions) {
        out.push_back(static_cast<std::uint8_t>(transposition));
        out.push_back(static_cast<std::uint8_t>(6 * pattern));
    }
    putLe16(out, 3, static_cast<std::uint32_t>(out.size()));
    putList(samples);
    const std::vector<std::uint32_t> ornaments = list(spec.ornaments);
    putLe16(out, 5, static_cast<std::uint32_t>(out.size()));
    putList(ornaments);
    std::vector<std::uint32_t> streams;
    for (const std::vector<Bytes>& pattern : spec.patterns) {
        for (const Bytes& channel : pattern) {
            streams.push_back(static_cast<std::uint32_t>(out.size()));
            out.insert(out.end(), channel.begin(), channel.end());
        }
    }
    putLe16(out, 7, static_cast<std::uint32_t>(out.size()));
    for (const std::uint32_t at : streams) {
        out.resize(out.size() + 2);
        putLe16(out, out.size() - 2, at);
    }
    return out;
}

// An ASC Sound Master module, version 1 or (without a loop position) 0. Pattern `p` of the list is
// number p; channel A's bytes end with the 0xFF that ends the pattern.
struct AscSpec {
    int version = 1;
    int tempo = 3;
    int loop = 0;
    std::string title; // with an author, written after the positions as rippers keep them
    std::string author;
    std::vector<std::vector<Bytes>> patterns;
    std::vector<int> positions;
    std::vector<Bytes> samples;   // three bytes a line; sample 0 up, the rest point at sample 0
    std::vector<Bytes> ornaments; // two bytes a line; ornament 0 up, the rest point at ornament 0
};

// A line that ends its sample or ornament and loops on itself.
inline constexpr std::uint8_t kAscLastLine = 0xE0;

// One line at level 15, tone alone.
inline Bytes ascToneSample() {
    return {kAscLastLine, 0, 0xF8};
}

// Shifts the note by `shift` once, then stays there: ornament lines add up.
inline Bytes ascShiftOrnament(int shift) {
    return {0, static_cast<std::uint8_t>(shift), kAscLastLine, 0};
}

// A channel that sounds `note` with sample and ornament for `rows` rows at volume 15.
inline Bytes ascNote(int note, int sample, int ornament, int rows) {
    return {static_cast<std::uint8_t>(0xA0 + sample), static_cast<std::uint8_t>(0xC0 + ornament), 0xEF,
            static_cast<std::uint8_t>(0x60 + rows - 1), static_cast<std::uint8_t>(note)};
}

inline Bytes ascRest(int rows) {
    return {static_cast<std::uint8_t>(0x60 + rows - 1), 0x5F};
}

inline Bytes makeAsc(const AscSpec& spec) {
    Bytes out = {static_cast<std::uint8_t>(spec.tempo)};
    if (spec.version == 1) {
        out.push_back(static_cast<std::uint8_t>(spec.loop));
    }
    const std::size_t pointers = out.size();
    out.resize(pointers + 6);
    out.push_back(static_cast<std::uint8_t>(spec.positions.size()));
    for (int position : spec.positions) {
        out.push_back(static_cast<std::uint8_t>(position));
    }
    if (!spec.title.empty()) {
        const std::string id = "ASM COMPILATION OF ";
        out.insert(out.end(), id.begin(), id.end());
        Bytes names(44, ' ');
        std::copy(spec.title.begin(), spec.title.end(), names.begin());
        std::copy_n(" BY ", 4, names.begin() + 20);
        std::copy(spec.author.begin(), spec.author.end(), names.begin() + 24);
        out.insert(out.end(), names.begin(), names.end());
    }
    const std::size_t patterns = out.size();
    putLe16(out, pointers, static_cast<std::uint32_t>(patterns));
    out.resize(patterns + 6 * spec.patterns.size());
    for (std::size_t p = 0; p < spec.patterns.size(); ++p) {
        for (std::size_t c = 0; c < 3; ++c) {
            putLe16(out, patterns + 6 * p + 2 * c, static_cast<std::uint32_t>(out.size() - patterns));
            out.insert(out.end(), spec.patterns[p][c].begin(), spec.patterns[p][c].end());
        }
    }
    // The sample list, then the ornament list, each with its lines after it.
    const auto list = [&out](std::size_t pointer, const std::vector<Bytes>& items) {
        const std::size_t at = out.size();
        putLe16(out, pointer, static_cast<std::uint32_t>(at));
        out.resize(at + 64);
        std::vector<std::size_t> offsets;
        for (const Bytes& item : items) {
            offsets.push_back(out.size() - at);
            out.insert(out.end(), item.begin(), item.end());
        }
        for (std::size_t i = 0; i < 32; ++i) {
            putLe16(out, at + 2 * i, static_cast<std::uint32_t>(i < offsets.size() ? offsets[i] : offsets[0]));
        }
    };
    list(pointers + 2, spec.samples);
    list(pointers + 4, spec.ornaments);
    return out;
}

// An SQ-Tracker compiled module, its tables holding addresses as if loaded at `address`. Samples,
// ornaments and patterns count from 1; a position names the patterns of channels A, B and C.
struct SqtSpec {
    int address = 0xC000;
    int tempo = 3;
    std::vector<Bytes> samples;   // loop, loop length, 32 lines of 3 bytes
    std::vector<Bytes> ornaments; // loop, loop length, 32 shifts
    std::vector<Bytes> patterns;  // row count, then the rows
    std::vector<std::array<int, 3>> positions;
    int loop = 0;
};

// 32 lines at level 15, tone alone, looping over all of them.
inline Bytes sqtToneSample() {
    Bytes sample(98, 0);
    sample[1] = 32;
    for (std::size_t line = 0; line < 32; ++line) {
        sample[2 + 3 * line] = 0x0F;
        sample[3 + 3 * line] = 0x40;
    }
    return sample;
}

inline Bytes sqtOrnament(int shift) {
    Bytes ornament(34, static_cast<std::uint8_t>(shift));
    ornament[0] = 0;
    ornament[1] = 32;
    return ornament;
}

// A pattern of `rows` rows (2 to 17) that sounds `note` with sample and ornament in its first.
inline Bytes sqtNotePattern(int rows, int note, int sample, int ornament) {
    return {static_cast<std::uint8_t>(rows), static_cast<std::uint8_t>(note),
            static_cast<std::uint8_t>(0xC0 | sample << 1 | ornament >> 4), static_cast<std::uint8_t>(ornament << 4),
            static_cast<std::uint8_t>(0xA0 + rows - 2)};
}

inline Bytes sqtRestPattern(int rows) {
    return {static_cast<std::uint8_t>(rows), 0x6F, static_cast<std::uint8_t>(0xA0 + rows - 2)};
}

inline Bytes makeSqt(const SqtSpec& spec) {
    Bytes out(12, 0);
    const auto address = [&](std::size_t offset) { return static_cast<std::uint32_t>(offset + spec.address); };
    // The three tables, each pointed at two bytes before its first entry.
    std::size_t at = out.size();
    std::array<std::size_t, 3> tables{};
    const std::vector<Bytes>* items[] = {&spec.samples, &spec.ornaments, &spec.patterns};
    for (std::size_t t = 0; t < 3; ++t) {
        tables[t] = at;
        putLe16(out, 2 + 2 * t, address(at - 2));
        at += 2 * items[t]->size();
    }
    out.resize(at);
    for (std::size_t t = 0; t < 3; ++t) {
        for (std::size_t i = 0; i < items[t]->size(); ++i) {
            putLe16(out, tables[t] + 2 * i, address(out.size()));
            out.insert(out.end(), (*items[t])[i].begin(), (*items[t])[i].end());
        }
    }
    putLe16(out, 8, address(out.size()));
    putLe16(out, 10, address(out.size() + 7 * static_cast<std::size_t>(spec.loop)));
    for (const auto& position : spec.positions) {
        for (std::size_t c = 3; c-- > 0;) {
            out.insert(out.end(), {static_cast<std::uint8_t>(0x80 | position[c]), 0});
        }
        out.push_back(static_cast<std::uint8_t>(spec.tempo));
    }
    out.insert(out.end(), 7, 0);
    putLe16(out, 0, static_cast<std::uint32_t>(out.size()));
    return out;
}

// A Pro Sound Creator module of version 1.04, whose sample and ornament offsets count from their
// tables. Each sample and ornament is stored after an unused byte; positions name their pattern.
struct PscSpec {
    int tempo = 3;
    std::string title;
    std::string author;
    std::vector<Bytes> samples;   // 6 bytes a line, numbered from 0
    std::vector<Bytes> ornaments; // 2 bytes a line, numbered from 0
    std::vector<std::vector<Bytes>> patterns;
    std::vector<int> positions;
    int rows = 16;
    int loop = 0;
};

// Line flags mark loop start, loop end and the last line when their bit is clear.
inline constexpr std::uint8_t kPscLoopedLast = 0x00;

// One line at level 15, tone alone (envelope and noise off), looping on itself.
inline Bytes pscToneSample() {
    return {0, 0, 0, 0x0F, kPscLoopedLast | 0x18, 0};
}

// Moves the note by `shift` once, then holds it there.
inline Bytes pscShiftOrnament(int shift) {
    return {0xE0, static_cast<std::uint8_t>(shift), kPscLoopedLast, 0};
}

// A channel that sounds `note` at volume 15 with sample and ornament, then rests `rows - 1` rows.
inline Bytes pscNote(int note, int sample, int ornament, int rows) {
    return {0x66, static_cast<std::uint8_t>(0x80 + sample), static_cast<std::uint8_t>(0xA0 + ornament),
            static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(0xC0 + rows - 1)};
}

inline Bytes pscRest(int rows) {
    return {0x7C, static_cast<std::uint8_t>(0xC0 + rows - 1)};
}

inline Bytes makePsc(const PscSpec& spec) {
    std::string id = "PSC V1.04 COMPILATION OF ";
    id +=
        (spec.title + std::string(20, ' ')).substr(0, 20) + " BY " + (spec.author + std::string(20, ' ')).substr(0, 20);
    Bytes out(id.begin(), id.end());
    out.resize(76 + 2 * spec.samples.size() + 2 * spec.ornaments.size());
    const std::size_t ornamentTable = 76 + 2 * spec.samples.size();
    putLe16(out, 69, static_cast<std::uint32_t>(out.size()));
    out[73] = static_cast<std::uint8_t>(spec.tempo);
    putLe16(out, 74, static_cast<std::uint32_t>(ornamentTable));
    for (std::size_t i = 0; i < spec.samples.size(); ++i) {
        out.push_back(static_cast<std::uint8_t>(i));
        putLe16(out, 76 + 2 * i, static_cast<std::uint32_t>(out.size() - 76));
        out.insert(out.end(), spec.samples[i].begin(), spec.samples[i].end());
    }
    for (std::size_t i = 0; i < spec.ornaments.size(); ++i) {
        out.push_back(static_cast<std::uint8_t>(i));
        putLe16(out, ornamentTable + 2 * i, static_cast<std::uint32_t>(out.size() - ornamentTable));
        out.insert(out.end(), spec.ornaments[i].begin(), spec.ornaments[i].end());
    }
    std::vector<std::array<std::size_t, 3>> channels;
    for (const auto& pattern : spec.patterns) {
        channels.push_back({});
        for (std::size_t c = 0; c < 3; ++c) {
            channels.back()[c] = out.size();
            out.insert(out.end(), pattern[c].begin(), pattern[c].end());
        }
    }
    putLe16(out, 71, static_cast<std::uint32_t>(out.size()));
    for (int pattern : spec.positions) {
        const std::size_t at = out.size();
        out.resize(at + 8);
        out[at] = static_cast<std::uint8_t>(pattern);
        out[at + 1] = static_cast<std::uint8_t>(spec.rows);
        for (std::size_t c = 0; c < 3; ++c) {
            putLe16(out, at + 2 + 2 * c, static_cast<std::uint32_t>(channels[static_cast<std::size_t>(pattern)][c]));
        }
    }
    out.insert(out.end(), {static_cast<std::uint8_t>(spec.loop), 0xFF, 0, 0});
    return out;
}

// A Fast Tracker module as if saved at `address`, which its tables hold. Channel A's bytes end with
// the 0xFF that ends the pattern; positions name a pattern and its transposition.
struct FtcSpec {
    int address = 0x8000;
    int tempo = 3;
    int loop = 0;
    std::uint8_t table = 2;                    // Fast Tracker's own note table
    std::string editor = "Fast Tracker v1.07"; // 18 characters, ending with the version
    std::string title;
    std::vector<std::vector<Bytes>> patterns;
    std::vector<std::pair<int, int>> positions;
    std::vector<Bytes> samples;   // line count - 1, loop, last line, 5 bytes a line; from 0
    std::vector<Bytes> ornaments; // line count - 1, loop, last line, 2 bytes a line; from 0
};

// One line at level 15, tone alone.
inline Bytes ftcToneSample() {
    return {0, 0, 0, 0x40, 0, 0, 0x0F, 0};
}

// One line shifting the note by `shift` without keeping the shift.
inline Bytes ftcOrnament(int shift) {
    return {0, 0, 0, 0, static_cast<std::uint8_t>(shift)};
}

// A channel that sounds `note` at volume 15 with sample and ornament, then `rows - 1` empty rows.
inline Bytes ftcNote(int note, int sample, int ornament, int rows) {
    return {static_cast<std::uint8_t>(sample), 0x2F, static_cast<std::uint8_t>(0xCC + ornament),
            static_cast<std::uint8_t>(0x60 + note), static_cast<std::uint8_t>(0x40 + rows - 2)};
}

inline Bytes ftcRest(int rows) {
    return {0x30, static_cast<std::uint8_t>(0x40 + rows - 2)};
}

inline Bytes makeFtc(const FtcSpec& spec) {
    std::string id = "Module: " + (spec.title + std::string(42, ' ')).substr(0, 42);
    id += static_cast<char>(spec.table);
    id += spec.editor;
    Bytes out(id.begin(), id.end());
    out.resize(212);
    out[69] = static_cast<std::uint8_t>(spec.tempo);
    out[70] = static_cast<std::uint8_t>(spec.loop);
    const auto address = [&](std::size_t offset) { return static_cast<std::uint32_t>(offset + spec.address); };
    for (const auto& [pattern, transposition] : spec.positions) {
        out.insert(out.end(), {static_cast<std::uint8_t>(pattern), static_cast<std::uint8_t>(transposition)});
    }
    out.push_back(0xFF);
    putLe16(out, 75, static_cast<std::uint32_t>(out.size()));
    const std::size_t table = out.size();
    out.resize(table + 6 * spec.patterns.size());
    out.insert(out.end(), {0xFF, 0xFF});
    for (std::size_t p = 0; p < spec.patterns.size(); ++p) {
        for (std::size_t c = 0; c < 3; ++c) {
            putLe16(out, table + 6 * p + 2 * c, address(out.size()));
            out.insert(out.end(), spec.patterns[p][c].begin(), spec.patterns[p][c].end());
        }
    }
    // Unused numbers point at the first sample or ornament.
    const auto objects = [&](std::size_t field, std::size_t count, const std::vector<Bytes>& items) {
        std::vector<std::size_t> at;
        for (const Bytes& item : items) {
            at.push_back(out.size());
            out.insert(out.end(), item.begin(), item.end());
        }
        for (std::size_t i = 0; i < count; ++i) {
            putLe16(out, field + 2 * i, address(i < at.size() ? at[i] : at[0]));
        }
    };
    objects(82, 32, spec.samples);
    objects(146, 33, spec.ornaments);
    return out;
}

// A Global Tracker module (version 1.1) as if saved at `address`. Channel A's bytes end with the
// 0xFF that ends the pattern; positions name patterns.
struct GtrSpec {
    int address = 0xC000;
    int tempo = 3;
    int loop = 0;
    std::string title;
    std::vector<std::vector<Bytes>> patterns;
    std::vector<int> positions;
    std::vector<Bytes> samples;   // loop and length in bytes, 4 bytes a line; from 0
    std::vector<Bytes> ornaments; // loop, length, a shift a line; from 0
};

// One line at level 15, tone alone.
inline Bytes gtrToneSample() {
    return {0, 4, 0x0F, 0x40, 0, 0};
}

inline Bytes gtrOrnament(int shift) {
    return {0, 1, static_cast<std::uint8_t>(shift)};
}

// A channel that sounds `note` with sample and ornament for `rows` rows.
inline Bytes gtrNote(int note, int sample, int ornament, int rows) {
    return {static_cast<std::uint8_t>(0x60 + sample), static_cast<std::uint8_t>(0x70 + ornament), 0xEF,
            static_cast<std::uint8_t>(0x80 + rows - 1), static_cast<std::uint8_t>(note)};
}

inline Bytes gtrRest(int rows) {
    return {static_cast<std::uint8_t>(0x80 + rows - 1), 0xE0};
}

inline Bytes makeGtr(const GtrSpec& spec) {
    Bytes out(295, 0);
    out[0] = static_cast<std::uint8_t>(spec.tempo);
    std::copy_n("GTR", 3, out.begin() + 1);
    out[4] = 0x11;
    putLe16(out, 5, static_cast<std::uint32_t>(spec.address));
    std::copy(spec.title.begin(), spec.title.end(), out.begin() + 7);
    out[293] = static_cast<std::uint8_t>(spec.positions.size());
    out[294] = static_cast<std::uint8_t>(spec.loop);
    for (int pattern : spec.positions) {
        out.push_back(static_cast<std::uint8_t>(6 * pattern));
    }
    const auto address = [&](std::size_t offset) { return static_cast<std::uint32_t>(offset + spec.address); };
    for (std::size_t p = 0; p < spec.patterns.size(); ++p) {
        for (std::size_t c = 0; c < 3; ++c) {
            putLe16(out, 101 + 6 * p + 2 * c, address(out.size()));
            out.insert(out.end(), spec.patterns[p][c].begin(), spec.patterns[p][c].end());
        }
    }
    for (std::size_t i = 0; i < spec.samples.size(); ++i) {
        putLe16(out, 39 + 2 * i, address(out.size()));
        out.insert(out.end(), spec.samples[i].begin(), spec.samples[i].end());
    }
    for (std::size_t i = 0; i < spec.ornaments.size(); ++i) {
        putLe16(out, 69 + 2 * i, address(out.size()));
        out.insert(out.end(), spec.ornaments[i].begin(), spec.ornaments[i].end());
    }
    return out;
}

// A Pro Sound Maker compiled module. Notes count down from the channel's last note, 48 at each
// pattern's start; a byte from 0xFC on where a row starts ends the pattern. Positions name a pattern
// and its transposition; `loop` -1 makes a module without loop.
struct PsmSpec {
    std::string title;
    int tempo = 3;
    std::vector<std::vector<Bytes>> patterns;
    std::vector<std::pair<int, int>> positions;
    int loop = -1;
    std::vector<Bytes> samples;   // lines - 1, loops and loop start, 3 bytes a line; from 0
    std::vector<Bytes> ornaments; // lines - 1, 0x80 + loop start, a shift a line; from 0
};

// One line at level 15, tone alone, looping.
inline Bytes psmToneSample() {
    return {0, 0x20, 0x8F, 0, 0};
}

inline Bytes psmOrnament(int shift) {
    return {0, 0x80, static_cast<std::uint8_t>(shift)};
}

// A channel that sounds the note `down` semitones below 48 (wrapping at 96) at volume 15 with
// sample and ornament, then rests `rows - 1` rows.
inline Bytes psmNote(int down, int sample, int ornament, int rows) {
    return {static_cast<std::uint8_t>(0x61 + sample),
            static_cast<std::uint8_t>(0x70 + ornament),
            0x9F,
            static_cast<std::uint8_t>(0xB8 + rows - 1),
            static_cast<std::uint8_t>(down),
            0xFF};
}

inline Bytes psmRest(int rows) {
    return {static_cast<std::uint8_t>(0xB8 + rows - 1), 0x60, 0xFF};
}

inline Bytes makePsm(const PsmSpec& spec) {
    Bytes out(8, 0);
    out.insert(out.end(), {'p', 's', 'm', '1', 0});
    out.insert(out.end(), spec.title.begin(), spec.title.end());
    putLe16(out, 0, static_cast<std::uint32_t>(out.size()));
    for (const auto& [pattern, transposition] : spec.positions) {
        out.insert(out.end(), {static_cast<std::uint8_t>(pattern), static_cast<std::uint8_t>(transposition)});
    }
    out.insert(out.end(), {0xFF, static_cast<std::uint8_t>(spec.loop < 0 ? 0xFF : spec.loop)});
    const auto table = [&](std::size_t field, const std::vector<Bytes>& items) {
        const std::size_t at = out.size();
        putLe16(out, field, static_cast<std::uint32_t>(at));
        out.resize(at + 2 * items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            putLe16(out, at + 2 * i, static_cast<std::uint32_t>(out.size()));
            out.insert(out.end(), items[i].begin(), items[i].end());
        }
    };
    table(2, spec.samples);
    table(4, spec.ornaments);
    const std::size_t patterns = out.size();
    putLe16(out, 6, static_cast<std::uint32_t>(patterns));
    out.resize(patterns + 7 * spec.patterns.size());
    for (std::size_t p = 0; p < spec.patterns.size(); ++p) {
        out[patterns + 7 * p] = static_cast<std::uint8_t>(spec.tempo);
        for (std::size_t c = 0; c < 3; ++c) {
            putLe16(out, patterns + 7 * p + 1 + 2 * c, static_cast<std::uint32_t>(out.size()));
            out.insert(out.end(), spec.patterns[p][c].begin(), spec.patterns[p][c].end());
        }
    }
    return out;
}

// A Vortex Tracker text module from its sections' lines; `rows` of a pattern that holds one note
// in channel A ("A-4 1.1F": sample 1, ornament 1, volume 15) and nothing else.
inline std::string vortexPattern(int number, const std::string& channelA, int rows) {
    std::string text = "[Pattern" + std::to_string(number) + "]\n";
    const std::string empty = "--- .... ....";
    for (int row = 0; row < rows; ++row) {
        text += "....|..|" + (row == 0 ? channelA : empty) + "|" + empty + "|" + empty + "\n";
    }
    return text + "\n";
}

inline std::string vortexModule(const std::string& playOrder, const std::string& patterns) {
    return "[Module]\nVortexTrackerII=1\nVersion=3.6\nTitle=Test\nAuthor=Quaverlark\nNoteTable=3\nSpeed=3\nPlayOrder=" +
           playOrder + "\n\n[Ornament1]\nL12\n\n[Sample1]\nTne +000_ +00_ F_ L\n\n" + patterns;
}

// Appends a position list of pattern numbers ending with 0xFF, the pattern table (three offsets a
// pattern) and the patterns' bytes; returns where the table lies.
inline std::size_t appendPatterns(Bytes& out, const std::vector<int>& order,
                                  const std::vector<std::vector<Bytes>>& patterns) {
    for (int pattern : order) {
        out.push_back(static_cast<std::uint8_t>(pattern));
    }
    out.push_back(0xFF);
    const std::size_t table = out.size();
    out.resize(table + 6 * patterns.size());
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        for (std::size_t c = 0; c < 3; ++c) {
            putLe16(out, table + 6 * p + 2 * c, static_cast<std::uint32_t>(out.size()));
            out.insert(out.end(), patterns[p][c].begin(), patterns[p][c].end());
        }
    }
    return table;
}

// A Pro Tracker 2 module. Each pattern holds its three channels' bytes; channel A's end with the 0
// that ends the pattern.
struct Pt2Spec {
    int delay = 3;
    std::string title = "Test";
    std::vector<std::vector<Bytes>> patterns;
    std::vector<int> order;
    int loop = 0;
    std::vector<Bytes> samples;   // sample 1 up: length, loop, three bytes per line
    std::vector<Bytes> ornaments; // ornament 1 up: length, loop, one signed shift per line
};

// Sample 1 of the tests: one line, tone at the note, level 15, noise off.
inline Bytes pt2ToneSample() {
    return {1, 0, 0x01, 0xF0, 0x00};
}

// A channel that sounds `note` with `ornament` and `sample` for `rows` rows.
inline Bytes pt2Note(int note, int ornament, int rows, int sample = 1) {
    return {static_cast<std::uint8_t>(0x20 + rows - 1), static_cast<std::uint8_t>(0xE0 + sample),
            static_cast<std::uint8_t>(0x60 + ornament), static_cast<std::uint8_t>(0x80 + note)};
}

inline Bytes pt2Rest(int rows) {
    return {static_cast<std::uint8_t>(0x20 + rows - 1), 0xE0};
}

inline Bytes makePt2(const Pt2Spec& spec) {
    Bytes out(131, 0);
    out[0] = static_cast<std::uint8_t>(spec.delay);
    out[1] = static_cast<std::uint8_t>(spec.order.size());
    out[2] = static_cast<std::uint8_t>(spec.loop);
    std::fill_n(out.begin() + 101, 30, ' ');
    std::copy(spec.title.begin(), spec.title.end(), out.begin() + 101);
    putLe16(out, 99, static_cast<std::uint32_t>(appendPatterns(out, spec.order, spec.patterns)));
    // Sample 0 has no offset; unused numbers point at sample 1 and ornament 0.
    for (std::size_t s = 0; s < spec.samples.size(); ++s) {
        putLe16(out, 3 + 2 * (s + 1), static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), spec.samples[s].begin(), spec.samples[s].end());
    }
    for (std::size_t s = spec.samples.size() + 1; s < 32; ++s) {
        putLe16(out, 3 + 2 * s, out[5] | out[6] << 8);
    }
    const std::size_t empty = out.size();
    out.insert(out.end(), {1, 0, 0});
    for (std::size_t o = 0; o < 16; ++o) {
        putLe16(out, 67 + 2 * o, static_cast<std::uint32_t>(empty));
    }
    for (std::size_t o = 0; o < spec.ornaments.size(); ++o) {
        putLe16(out, 67 + 2 * (o + 1), static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), spec.ornaments[o].begin(), spec.ornaments[o].end());
    }
    return out;
}

// The module as Pro Tracker 2.4 (Phantom Family) saves it after its player, which it loads from
// `address`: the player's first instruction loads that address, and the sample, ornament and
// pattern tables hold addresses.
inline Bytes makeLinkedPt2(const Pt2Spec& spec, std::uint32_t address) {
    Bytes module = makePt2(spec);
    const auto link = [&](std::size_t at) { putLe16(module, at, (module[at] | module[at + 1] << 8) + address); };
    for (std::size_t at = 3; at < 99; at += 2) {
        link(at);
    }
    const std::size_t patterns = module[99] | module[100] << 8;
    const auto count = static_cast<std::size_t>(*std::max_element(spec.order.begin(), spec.order.end()) + 1);
    for (std::size_t at = patterns; at < patterns + 6 * count; at += 2) {
        link(at);
    }
    Bytes out(0xA45, 0);
    out[0] = 0x21;
    putLe16(out, 1, address);
    out.insert(out.end(), module.begin(), module.end());
    return out;
}

// A Pro Tracker 1 module; channel A's bytes end with the 0xFF that ends the pattern.
struct Pt1Spec {
    int delay = 3;
    std::string title = "Test";
    std::vector<std::vector<Bytes>> patterns;
    std::vector<int> order;
    int loop = 0;
    std::vector<Bytes> samples;   // sample 0 up: length, loop, three bytes per line
    std::vector<Bytes> ornaments; // ornament 0 up: 64 signed shifts, one per sample line
};

// A sample of one line: tone at the note, level 15, noise off.
inline Bytes pt1ToneSample() {
    return {1, 0, 0x0F, 0x80, 0x00};
}

inline Bytes pt1Ornament(int shift) {
    return Bytes(64, static_cast<std::uint8_t>(shift));
}

inline Bytes pt1Note(int note, int ornament, int rows, int sample = 0) {
    return {static_cast<std::uint8_t>(0xB1 + rows - 1), static_cast<std::uint8_t>(0x60 + sample),
            static_cast<std::uint8_t>(0x70 + ornament), static_cast<std::uint8_t>(note)};
}

inline Bytes pt1Rest(int rows) {
    return {static_cast<std::uint8_t>(0xB1 + rows - 1), 0x80};
}

inline Bytes makePt1(const Pt1Spec& spec) {
    Bytes out(99, 0);
    out[0] = static_cast<std::uint8_t>(spec.delay);
    out[1] = static_cast<std::uint8_t>(spec.order.size());
    out[2] = static_cast<std::uint8_t>(spec.loop);
    std::fill_n(out.begin() + 69, 30, ' ');
    std::copy(spec.title.begin(), spec.title.end(), out.begin() + 69);
    putLe16(out, 67, static_cast<std::uint32_t>(appendPatterns(out, spec.order, spec.patterns)));
    // Unused numbers point at sample 0 and ornament 0; the ornaments follow the last sample.
    for (std::size_t s = 0; s < 16; ++s) {
        if (s < spec.samples.size()) {
            putLe16(out, 3 + 2 * s, static_cast<std::uint32_t>(out.size()));
            out.insert(out.end(), spec.samples[s].begin(), spec.samples[s].end());
        } else {
            putLe16(out, 3 + 2 * s, out[3] | out[4] << 8);
        }
    }
    for (std::size_t o = 0; o < 16; ++o) {
        if (o < spec.ornaments.size()) {
            putLe16(out, 35 + 2 * o, static_cast<std::uint32_t>(out.size()));
            out.insert(out.end(), spec.ornaments[o].begin(), spec.ornaments[o].end());
        } else {
            putLe16(out, 35 + 2 * o, out[35] | out[36] << 8);
        }
    }
    return out;
}

// A Sound Tracker Pro module as its editor saves it (offsets counted from its start), or as its
// player leaves it, linked to `address`.
struct StpSpec {
    int delay = 3;
    std::vector<std::vector<Bytes>> patterns;   // channel A's bytes end with the 0 that ends the pattern
    std::vector<std::pair<int, int>> positions; // pattern index, transposition
    int loop = 0;
    std::vector<Bytes> samples;   // sample 0 up: loop, length, four bytes per line
    std::vector<Bytes> ornaments; // ornament 1 up: loop, length, one signed shift per line
    std::uint32_t address = 0;
};

// One line at level 15, the tone alone.
inline Bytes stpToneSample() {
    return {0, 1, 0x8F, 0x00, 0x00, 0x00};
}

inline Bytes stpNote(int note, int sample, int ornament, int rows) {
    return {static_cast<std::uint8_t>(0x80 + rows - 1), static_cast<std::uint8_t>(0x61 + sample),
            static_cast<std::uint8_t>(0x70 + ornament), static_cast<std::uint8_t>(note + 1)};
}

inline Bytes stpRest(int rows) {
    return {static_cast<std::uint8_t>(0x80 + rows - 1), 0xD0};
}

inline Bytes makeStp(const StpSpec& spec) {
    Bytes out(10, 0);
    out[0] = static_cast<std::uint8_t>(spec.delay);
    std::vector<std::uint32_t> channels;
    for (const auto& pattern : spec.patterns) {
        for (const Bytes& channel : pattern) {
            channels.push_back(static_cast<std::uint32_t>(out.size()));
            out.insert(out.end(), channel.begin(), channel.end());
        }
    }
    out.push_back(0);
    std::vector<std::uint32_t> ornaments = {static_cast<std::uint32_t>(out.size())};
    out.insert(out.end(), {0, 1, 0});
    for (const Bytes& ornament : spec.ornaments) {
        ornaments.push_back(static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), ornament.begin(), ornament.end());
    }
    std::vector<std::uint32_t> samples;
    for (const Bytes& sample : spec.samples) {
        samples.push_back(static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), sample.begin(), sample.end());
    }
    putLe16(out, 1, static_cast<std::uint32_t>(out.size()));
    out.push_back(static_cast<std::uint8_t>(spec.positions.size()));
    out.push_back(static_cast<std::uint8_t>(spec.loop));
    for (const auto& [pattern, transposition] : spec.positions) {
        out.push_back(static_cast<std::uint8_t>(6 * pattern));
        out.push_back(static_cast<std::uint8_t>(transposition));
    }
    // The three tables, whose offsets the player links; unused numbers point at the first entry.
    const std::size_t tables = out.size();
    putLe16(out, 3, static_cast<std::uint32_t>(tables));
    putLe16(out, 5, static_cast<std::uint32_t>(tables + 2 * channels.size()));
    putLe16(out, 7, static_cast<std::uint32_t>(tables + 2 * channels.size() + 32));
    std::vector<std::uint32_t> words = channels;
    for (std::size_t o = 0; o < 16; ++o) {
        words.push_back(ornaments[o < ornaments.size() ? o : 0]);
    }
    for (std::size_t s = 0; s < 15; ++s) {
        words.push_back(samples[s < samples.size() ? s : 0]);
    }
    for (std::uint32_t word : words) {
        out.insert(out.end(), {0, 0});
        putLe16(out, out.size() - 2, word + spec.address);
    }
    out[9] = spec.address != 0 ? 0 : static_cast<std::uint8_t>(words.size());
    return out;
}

// An AYC file of the 14 registers' values, frame by frame. A run of equal values is packed as a copy
// of the byte before it, so that both kinds of item occur; the registers in `wideRings` (a bit
// each) use the ring of 1024 bytes, the others that of 256.
inline Bytes makeAyc(const std::vector<std::array<std::uint8_t, 14>>& frames, std::uint32_t wideRings = 0) {
    Bytes out(50, 0xFF);
    putLe16(out, 0, static_cast<std::uint32_t>(frames.size()));
    for (std::size_t reg = 0; reg < 14; ++reg) {
        const bool wide = (wideRings >> reg & 1) != 0;
        out[2 + 3 * reg] = wide ? 4 : 1;
        putLe16(out, 3 + 3 * reg, static_cast<std::uint32_t>(out.size() - 4 - 3 * reg));
        std::vector<Bytes> items;
        for (std::size_t f = 1; f < frames.size();) {
            std::size_t run = 0;
            while (f + run < frames.size() && run < 256 && frames[f + run][reg] == frames[f - 1][reg]) {
                ++run;
            }
            if (run == 0) {
                items.push_back({frames[f][reg]});
                ++f;
                continue;
            }
            Bytes copy = {static_cast<std::uint8_t>(256 - run), static_cast<std::uint8_t>(f - 1)};
            if (wide) {
                copy.push_back(static_cast<std::uint8_t>((f - 1) >> 8 & 3));
            }
            items.push_back(copy);
            f += run;
        }
        out.push_back(frames[0][reg]);
        for (std::size_t i = 0; i < items.size(); i += 8) {
            std::uint8_t flags = 0;
            for (std::size_t k = i; k < std::min(i + 8, items.size()); ++k) {
                flags |= static_cast<std::uint8_t>((items[k].size() > 1 ? 1 : 0) << (7 - (k - i)));
            }
            out.push_back(flags);
            for (std::size_t k = i; k < std::min(i + 8, items.size()); ++k) {
                out.insert(out.end(), items[k].begin(), items[k].end());
            }
        }
    }
    return out;
}

} // namespace qz::test
