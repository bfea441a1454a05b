#pragma once

// Small AdLib tunes of the formats AdPlug plays, made byte by byte: each keys sine voices on known
// OPL channels and ends after a known number of player ticks.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qz::test {

using Bytes = std::vector<std::uint8_t>;

struct OplWrite {
    int reg;
    int val;
};
using OplWrites = std::vector<OplWrite>;

inline void appendLe(Bytes& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

inline void appendBe(Bytes& bytes, std::uint32_t value, int size) {
    for (int i = size - 1; i >= 0; --i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

inline void appendText(Bytes& bytes, std::string_view text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

inline void appendVarLength(Bytes& bytes, std::uint32_t value) {
    Bytes digits{static_cast<std::uint8_t>(value & 0x7F)};
    while ((value >>= 7) != 0) {
        digits.insert(digits.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
    }
    bytes.insert(bytes.end(), digits.begin(), digits.end());
}

inline int modulatorOf(int channel) {
    return (channel / 3) * 8 + channel % 3;
}

// A sustained sine voice on channel 0 to 8 of the selected bank, still keyed off.
inline OplWrites voice(int channel) {
    const int op = modulatorOf(channel);
    return {{0x20 + op, 0x21}, {0x23 + op, 0x21}, {0x40 + op, 0x10}, {0x43 + op, 0x00},      {0x60 + op, 0xF0},
            {0x63 + op, 0xF0}, {0x80 + op, 0x07}, {0x83 + op, 0x07}, {0xC0 + channel, 0x00}, {0xA0 + channel, 0x98}};
}

inline constexpr int kKeyOnHigh = 0x31; // key on, block 4, frequency high bits 1
inline constexpr int kKeyOffHigh = 0x11;

inline OplWrites join(std::initializer_list<OplWrites> parts) {
    OplWrites all;
    for (const OplWrites& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Apogee IMF with its length word and a footer naming the title: each write waits `delay` ticks of
// 560 Hz (.imf) after itself.
struct ImfEntry {
    int reg;
    int val;
    int delay;
};

inline Bytes imf(const std::vector<ImfEntry>& entries, std::string_view title = "") {
    Bytes body;
    for (const ImfEntry& e : entries) {
        body.push_back(static_cast<std::uint8_t>(e.reg));
        body.push_back(static_cast<std::uint8_t>(e.val));
        appendLe(body, static_cast<std::uint32_t>(e.delay), 2);
    }
    Bytes file;
    appendLe(file, static_cast<std::uint32_t>(body.size()), 2);
    file.insert(file.end(), body.begin(), body.end());
    file.push_back(0x1A);
    appendText(file, title);
    appendText(file, std::string_view("\0Quaverlark\0\0", 13));
    return file;
}

inline std::vector<ImfEntry> imfWrites(const OplWrites& writes) {
    std::vector<ImfEntry> entries;
    for (const OplWrite& w : writes) {
        entries.push_back({w.reg, w.val, 0});
    }
    return entries;
}

// RdosPlay RAW capture: pairs of (value, register); a register of 0 waits `value` ticks of
// 1193180 / clock Hz; (FF, FF) ends the song.
inline Bytes raw(std::uint16_t clock, const OplWrites& writes, const std::vector<int>& delays) {
    Bytes file;
    appendText(file, "RAWADATA");
    appendLe(file, clock, 2);
    for (const OplWrite& w : writes) {
        file.push_back(static_cast<std::uint8_t>(w.val));
        file.push_back(static_cast<std::uint8_t>(w.reg));
    }
    for (const int delay : delays) {
        file.push_back(static_cast<std::uint8_t>(delay));
        file.push_back(0);
    }
    file.push_back(0xFF);
    file.push_back(0xFF);
    return file;
}

// DOSBox capture, first version: codes 0 and 1 wait milliseconds, 2 and 3 select the bank.
inline Bytes droV1(const OplWrites& writes, int waitMs) {
    Bytes data;
    for (const OplWrite& w : writes) {
        data.push_back(static_cast<std::uint8_t>(w.reg));
        data.push_back(static_cast<std::uint8_t>(w.val));
    }
    data.push_back(1);
    appendLe(data, static_cast<std::uint32_t>(waitMs - 1), 2);
    Bytes file;
    appendText(file, "DBRAWOPL");
    appendLe(file, 0x10000, 4);
    appendLe(file, static_cast<std::uint32_t>(waitMs), 4);
    appendLe(file, static_cast<std::uint32_t>(data.size()), 4);
    appendLe(file, 0, 4); // OPL2
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// DOSBox capture, second version: register codes through a table, bit 7 of a code selecting the
// second bank; waits of 256 ms steps.
inline Bytes droV2(const std::vector<std::pair<int, OplWrites>>& banks, int waitSteps) {
    Bytes table;
    Bytes pairs;
    for (const auto& [bank, writes] : banks) {
        for (const OplWrite& w : writes) {
            std::size_t code = 0;
            while (code < table.size() && table[code] != w.reg) {
                ++code;
            }
            if (code == table.size()) {
                table.push_back(static_cast<std::uint8_t>(w.reg));
            }
            pairs.push_back(static_cast<std::uint8_t>(code | (bank << 7)));
            pairs.push_back(static_cast<std::uint8_t>(w.val));
        }
    }
    constexpr std::uint8_t kShortWait = 0x7E;
    constexpr std::uint8_t kLongWait = 0x7F;
    pairs.push_back(kLongWait);
    pairs.push_back(static_cast<std::uint8_t>(waitSteps - 1));
    Bytes file;
    appendText(file, "DBRAWOPL");
    appendLe(file, 2, 2);
    appendLe(file, 0, 2);
    appendLe(file, static_cast<std::uint32_t>(pairs.size() / 2), 4);
    appendLe(file, static_cast<std::uint32_t>(waitSteps * 256), 4);
    file.insert(file.end(), {2, 0, 0, kShortWait, kLongWait, static_cast<std::uint8_t>(table.size())}); // OPL3
    file.insert(file.end(), table.begin(), table.end());
    file.insert(file.end(), pairs.begin(), pairs.end());
    return file;
}

// Video Game Music 1.51 for a YM3812 alone: waits are in samples of 44100 Hz.
inline Bytes vgm(const OplWrites& writes, int waitSamples) {
    Bytes file(0x80, 0);
    const auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    std::copy_n("Vgm ", 4, file.begin());
    put32(0x08, 0x151);
    put32(0x18, static_cast<std::uint32_t>(waitSamples));
    put32(0x34, 0x80 - 0x34);
    put32(0x50, 3579545);
    for (const OplWrite& w : writes) {
        file.insert(file.end(), {0x5A, static_cast<std::uint8_t>(w.reg), static_cast<std::uint8_t>(w.val)});
    }
    for (int left = waitSamples; left > 0; left -= 0xFFFF) {
        file.push_back(0x61);
        appendLe(file, static_cast<std::uint32_t>(std::min(left, 0xFFFF)), 2);
    }
    file.push_back(0x66);
    put32(0x04, static_cast<std::uint32_t>(file.size() - 4));
    return file;
}

// Creative Music File: one sine instrument and one note on MIDI channel 0, `ticksPerSecond` timing
// its delays.
inline Bytes cmf(std::uint16_t ticksPerSecond, std::string_view title, int noteTicks) {
    constexpr std::uint16_t kHeader = 40;
    const auto titleAt = static_cast<std::uint16_t>(kHeader);
    const auto instrumentAt = static_cast<std::uint16_t>(titleAt + title.size() + 1);
    const auto musicAt = static_cast<std::uint16_t>(instrumentAt + 16);
    Bytes file;
    appendText(file, "CTMF");
    for (const std::uint16_t word : {std::uint16_t{0x0101}, instrumentAt, musicAt, std::uint16_t{48}, ticksPerSecond,
                                     titleAt, std::uint16_t{0}, std::uint16_t{0}}) {
        appendLe(file, word, 2);
    }
    file.push_back(1); // channel 0 in use
    file.insert(file.end(), 15, 0);
    appendLe(file, 1, 2);   // instruments
    appendLe(file, 120, 2); // tempo
    appendText(file, title);
    file.push_back(0);
    file.insert(file.end(), {0x21, 0x21, 0x10, 0x00, 0xF0, 0xF0, 0x07, 0x07, 0, 0, 0, 0, 0, 0, 0, 0});
    file.insert(file.end(), {0x00, 0xC0, 0x00, 0x00, 0x90, 60, 127});
    appendVarLength(file, static_cast<std::uint32_t>(noteTicks));
    file.insert(file.end(), {0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    return file;
}

// A standard MIDI file of one track playing one note on channel 0, at 96 ticks a second. With
// `adlibInstrument` the track first sets the channel's instrument by AdLib's sequencer-specific
// event, which makes it an AdLib MIDIPlay file.
inline Bytes midi(bool adlibInstrument, int noteTicks) {
    Bytes track{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}; // 500000 us a quarter note
    if (adlibInstrument) {
        const std::uint8_t modulator[13] = {0, 1, 0, 15, 0, 1, 0, 7, 16, 0, 0, 0, 1};
        const std::uint8_t carrier[13] = {0, 1, 0, 15, 0, 1, 0, 7, 0, 0, 0, 0, 0};
        Bytes event{0x00, 0x00, 0x3F, 0x00, 0x01, 0x00};
        event.insert(event.end(), std::begin(modulator), std::end(modulator));
        event.insert(event.end(), std::begin(carrier), std::end(carrier));
        event.insert(event.end(), {0, 0});
        track.insert(track.end(), {0x00, 0xFF, 0x7F, static_cast<std::uint8_t>(event.size())});
        track.insert(track.end(), event.begin(), event.end());
    }
    track.insert(track.end(), {0x00, 0x90, 60, 127});
    appendVarLength(track, static_cast<std::uint32_t>(noteTicks));
    track.insert(track.end(), {0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    Bytes file;
    appendText(file, "MThd");
    appendBe(file, 6, 4);
    appendBe(file, 0, 2);
    appendBe(file, 1, 2);
    appendBe(file, 48, 2);
    appendText(file, "MTrk");
    appendBe(file, static_cast<std::uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// EdLib packed module, version 3, at 70 ticks a second with one sine instrument. Each subsong gives
// the events of the channels it plays (a channel's events run once, then its part ends); a subsong
// with no channels ends at once.
inline Bytes d00(const std::vector<std::vector<std::pair<int, std::vector<std::uint16_t>>>>& subsongs) {
    constexpr std::size_t kHeader = 119;
    const std::size_t infoAt = kHeader;
    const std::size_t instrumentAt = infoAt + 2;
    const std::size_t tableAt = instrumentAt + 16;
    std::size_t at = tableAt + 32 * subsongs.size();

    Bytes orders;
    Bytes sequences;
    Bytes table;
    std::vector<std::size_t> sequenceOffsets; // into `sequences`
    const std::size_t ordersAt = at;
    for (const auto& subsong : subsongs) {
        std::uint16_t pointers[9] = {};
        for (const auto& [channel, events] : subsong) {
            pointers[channel] = static_cast<std::uint16_t>(ordersAt + orders.size());
            appendLe(orders, 0x80, 2); // speed
            appendLe(orders, static_cast<std::uint32_t>(sequenceOffsets.size()), 2);
            appendLe(orders, 0xFFFE, 2); // end of the part
            sequenceOffsets.push_back(sequences.size());
            for (const std::uint16_t event : events) {
                appendLe(sequences, event, 2);
            }
            appendLe(sequences, 0xFFFF, 2);
        }
        for (const std::uint16_t pointer : pointers) {
            appendLe(table, pointer, 2);
        }
        table.insert(table.end(), 14, 0); // full volume on every channel
    }
    const std::size_t sequencesAt = ordersAt + orders.size();
    const std::size_t pointersAt = sequencesAt + sequences.size();

    Bytes file{'J', 'C', 'H', 0x26, 0x02, 0x66, 0, 3, 70, static_cast<std::uint8_t>(subsongs.size()), 0};
    const auto padded = [&](std::string_view text) {
        appendText(file, text);
        file.insert(file.end(), 32 - text.size(), ' ');
    };
    padded("Three Tunes");
    padded("Someone");
    file.insert(file.end(), 32, 0);
    for (const std::size_t pointer : {tableAt, pointersAt, instrumentAt, infoAt, std::size_t{0}, std::size_t{0}}) {
        appendLe(file, static_cast<std::uint32_t>(pointer), 2);
    }
    file.insert(file.end(), {0xFF, 0xFF});
    file.insert(file.end(), {0xF0, 0x07, 0x00, 0xF0, 0x07, 0x10, 0x21, 0x21, 0, 0, 0, 0, 0, 0, 0, 0});
    file.insert(file.end(), table.begin(), table.end());
    file.insert(file.end(), orders.begin(), orders.end());
    file.insert(file.end(), sequences.begin(), sequences.end());
    for (const std::size_t offset : sequenceOffsets) {
        appendLe(file, static_cast<std::uint32_t>(sequencesAt + offset), 2);
    }
    return file;
}

inline constexpr std::uint16_t kD00Instrument = 0xC000;

// A note of the D00 sequences held for `rows` further rows; note 0 is a rest.
inline std::uint16_t d00Note(int note, int rows) {
    return static_cast<std::uint16_t>((rows << 8) | note);
}

// A Scream Tracker 3 module with one AdLib instrument, no patterns and an empty order list, which
// AdPlug's own player for such modules loads.
inline Bytes adlibS3m() {
    Bytes file(0x60, 0);
    appendText(file, std::string_view("\xFF\xFF", 2)); // orders: the end
    const auto put16 = [&](std::size_t at, std::uint32_t value) {
        file[at] = static_cast<std::uint8_t>(value);
        file[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    std::copy_n("AdLib S3M", 9, file.begin());
    file[0x1C] = 0x1A;
    file[0x1D] = 16;
    put16(0x20, 2);      // orders
    put16(0x22, 1);      // instruments
    put16(0x28, 0x1320); // made by version 3.20
    put16(0x2A, 2);      // unsigned samples
    std::copy_n("SCRM", 4, file.begin() + 0x2C);
    file[0x30] = 64;
    file[0x31] = 6;
    file[0x32] = 125;
    file[0x33] = 0xB0;
    std::fill_n(file.begin() + 0x40, 32, 0xFF);
    file[0x40] = 0x10; // the first AdLib melody channel
    constexpr std::size_t kInstrumentAt = 0x70;
    appendLe(file, kInstrumentAt / 16, 2);
    file.resize(kInstrumentAt, 0);
    Bytes instrument(0x50, 0);
    instrument[0] = 2; // AdLib melody
    const std::uint8_t registers[] = {0x21, 0x21, 0x10, 0x00, 0xF0, 0xF0, 0x07, 0x07, 0, 0, 0};
    std::copy(std::begin(registers), std::end(registers), instrument.begin() + 0x10);
    instrument[0x1C] = 64;
    std::copy_n("SCRI", 4, instrument.begin() + 0x4C);
    file.insert(file.end(), instrument.begin(), instrument.end());
    return file;
}

// A Sierra SCI tune: one note on channel 0. Its instruments come from a companion bank named after
// the first three letters of the song's file name followed by "patch.003".
inline Bytes sierraSong() {
    Bytes file{0x84, 0x00, 0x01}; // channel 0 on first, off the others
    for (int channel = 1; channel < 16; ++channel) {
        file.insert(file.end(), {0x01, 0x01});
    }
    file.insert(file.end(), {0x00, 0xC0, 0x00, 0x00, 0x90, 60, 127, 0x30, 0x80, 60, 0, 0x10, 0xFC});
    return file;
}

inline Bytes sierraBank() {
    const Bytes instrument{0, 1, 0, 15, 0, 1, 0, 7, 16, 0, 0, 0, 1, 0, 1, 0, 15, 0, 1, 0, 7, 0, 0, 0, 0, 0, 0, 0};
    Bytes file{0, 0};
    for (int half = 0; half < 2; ++half) {
        for (int i = 0; i < 48; ++i) {
            file.insert(file.end(), instrument.begin(), instrument.end());
        }
        file.insert(file.end(), {0, 0});
    }
    return file;
}

} // namespace qz::test
