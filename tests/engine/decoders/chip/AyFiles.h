#pragma once

#include "ChipTestSupport.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qz::test {

// One block of Z80 memory that a ZX AY file loads before its song starts.
struct AyBlock {
    std::uint16_t address;
    Bytes data;
};

// A ZX AY file ("ZXAYEMUL") of one song: the blocks, the init and interrupt routines' addresses
// (an interrupt address of 0 leaves the interrupts to the program) and the stack, the song's length
// in 50ths of a second. Every pointer in the format is a signed big-endian offset from where the
// pointer itself lies.
inline Bytes makeAy(const std::vector<AyBlock>& blocks, std::uint16_t init, std::uint16_t interrupt,
                    std::uint16_t length, std::uint16_t stack = 0xF000) {
    Bytes ay(20, 0);
    std::memcpy(ay.data(), "ZXAYEMUL", 8);
    const auto pointTo = [&](std::size_t at, std::size_t target) {
        putBe16(ay, at, static_cast<std::uint32_t>(target - at));
    };
    const auto grow = [&](std::size_t bytes) {
        const std::size_t at = ay.size();
        ay.resize(at + bytes, 0);
        return at;
    };
    const std::size_t track = grow(4); // name, song data
    pointTo(18, track);
    const std::size_t song = grow(14);
    pointTo(track + 2, song);
    for (std::size_t voice = 0; voice < 4; ++voice) {
        ay[song + voice] = static_cast<std::uint8_t>(voice);
    }
    putBe16(ay, song + 4, length);
    const std::size_t points = grow(6);
    pointTo(song + 10, points);
    putBe16(ay, points, stack);
    putBe16(ay, points + 2, init);
    putBe16(ay, points + 4, interrupt);
    const std::size_t table = grow(6 * blocks.size() + 2);
    pointTo(song + 12, table);
    const std::size_t name = ay.size();
    const std::string title = "Hostile";
    ay.insert(ay.end(), title.begin(), title.end());
    ay.push_back(0);
    pointTo(track, name);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::size_t entry = table + 6 * i;
        putBe16(ay, entry, blocks[i].address);
        putBe16(ay, entry + 2, static_cast<std::uint32_t>(blocks[i].data.size()));
        pointTo(entry + 4, ay.size());
        ay.insert(ay.end(), blocks[i].data.begin(), blocks[i].data.end());
    }
    // Room after the last entry: the library reads a whole entry's worth before it looks at the end mark.
    ay.resize(ay.size() + 8, 0);
    return ay;
}

// The ZX Spectrum 128's AY-3-8910 runs at half the CPU's 3.5469 MHz and sounds a tone of period p at
// clock / (16 × p).
inline constexpr double kAyClock = 3546900.0 / 2;

// Z80 code at $8000: init sets voice A to a steady square of period 252 (439.8 Hz) at full volume
// through the 128's ports ($FFFD selects a register, $BFFD writes it); the interrupt routine is a RET.
inline Bytes ayTone(std::uint16_t length = 100) {
    Bytes code;
    for (const auto& [reg, value] : {std::pair{0, 252}, {1, 0}, {7, 0x3E}, {8, 15}}) {
        // LD BC,$FFFD; LD A,reg; OUT (C),A; LD B,$BF; LD A,value; OUT (C),A
        code.insert(code.end(), {0x01, 0xFD, 0xFF, 0x3E, static_cast<std::uint8_t>(reg), 0xED, 0x79, 0x06, 0xBF, 0x3E,
                                 static_cast<std::uint8_t>(value), 0xED, 0x79});
    }
    code.push_back(0xC9); // RET from init
    const auto play = static_cast<std::uint16_t>(0x8000 + code.size());
    code.push_back(0xC9);
    return makeAy({{0x8000, code}}, 0x8000, play, length);
}

} // namespace qz::test
