#pragma once

#include "chips/Kabuki.h"
#include "support/XsfFiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qz::test {

using chips::Kabuki;

// A Z80 program written byte by byte, each byte marked as fetched as an opcode or read as an
// operand, so that it can be encrypted the way a Kabuki board expects.
struct Z80Program {
    std::vector<std::uint8_t> bytes;
    std::vector<bool> opcode;

    void org(std::size_t address) {
        bytes.resize(address, 0);
        opcode.resize(address, false);
    }
    std::uint16_t here() const { return static_cast<std::uint16_t>(bytes.size()); }
    void op(std::uint8_t code, std::initializer_list<std::uint8_t> operands = {}) {
        bytes.push_back(code);
        opcode.push_back(true);
        for (const std::uint8_t operand : operands) {
            bytes.push_back(operand);
            opcode.push_back(false);
        }
    }
    void word(std::uint8_t code, std::uint16_t value) {
        op(code, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
    }
    void ldA(std::uint8_t value) { op(0x3E, {value}); }
    void store(std::uint16_t address) { word(0x32, address); } // LD (nn),A
    void load(std::uint16_t address) { word(0x3A, address); }  // LD A,(nn)
    // A relative jump back to target; code 0x18 always, 0x38 when carry.
    void jumpBack(std::uint8_t code, std::uint16_t target) {
        op(code, {static_cast<std::uint8_t>(target - (here() + 2))});
    }
    // Data word to D000-D001, then the register number to D002.
    void chip(std::uint8_t reg, std::uint16_t value) {
        ldA(static_cast<std::uint8_t>(value >> 8));
        store(0xD000);
        ldA(static_cast<std::uint8_t>(value));
        store(0xD001);
        ldA(reg);
        store(0xD002);
    }
    // Starts a voice on a looping sample of `length` bytes at `address` in 64 KiB bank `bank`.
    void voice(int index, std::uint8_t bank, std::uint16_t address, std::uint16_t length, std::uint16_t rate,
               std::uint16_t pan) {
        chip(static_cast<std::uint8_t>(8 * ((index + 15) % 16)), static_cast<std::uint16_t>(0x8000 | bank));
        const auto base = static_cast<std::uint8_t>(8 * index);
        chip(base + 1, address);
        chip(base + 2, rate);
        chip(base + 3, 0x8000);
        chip(base + 4, length);
        chip(base + 5, static_cast<std::uint16_t>(address + length));
        chip(base + 6, 0x1000);
        chip(static_cast<std::uint8_t>(0x80 + index), pan);
    }

    // Each byte as the encrypted ROM must hold it for the key to give it back.
    std::vector<std::uint8_t> encrypted(const Kabuki& key) const {
        std::vector<std::uint8_t> out(bytes.size());
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            const auto address = static_cast<std::uint16_t>(at);
            for (int byte = 0; byte < 256; ++byte) {
                const auto candidate = static_cast<std::uint8_t>(byte);
                if ((opcode[at] ? key.opcode(address, candidate) : key.data(address, candidate)) == bytes[at]) {
                    out[at] = candidate;
                    break;
                }
            }
        }
        return out;
    }
};

// A square wave of `period` samples, `periods` times over, in signed 8-bit.
inline std::vector<std::uint8_t> squareSample(int period, int periods) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < period * periods; ++i) {
        out.push_back(i % period < period / 2 ? 100 : static_cast<std::uint8_t>(-100));
    }
    return out;
}

// The test board's program. Voice 1 starts at once on the left: a 64-byte sample looping a square
// wave of 32 samples, one sample a tick (24038 / 32 Hz). After 250 interrupts, one second at 250 Hz,
// the program jumps into ROM bank 2, which starts voice 2 on the right: a 40-byte sample in sample
// bank 1 looping a square wave of 20 samples at half a sample a tick (24038 / 40 Hz).
struct QsfTones {
    Z80Program fixed;
    Z80Program banked;
    std::vector<std::uint8_t> samples;

    QsfTones() {
        fixed.op(0xF3);           // DI
        fixed.word(0x31, 0xFFF0); // LD SP,FFF0
        fixed.word(0xC3, 0x0100); // JP 0100
        fixed.org(0x38);          // the interrupt counts itself in work RAM
        fixed.op(0xF5);           // PUSH AF
        fixed.load(0xF000);
        fixed.op(0x3C); // INC A
        fixed.store(0xF000);
        fixed.op(0xF1); // POP AF
        fixed.op(0xFB); // EI
        fixed.op(0xC9); // RET
        fixed.org(0x100);
        fixed.voice(0, 0, 0x0000, 64, 0x1000, 0x110);
        fixed.op(0xFB); // EI
        const std::uint16_t wait = fixed.here();
        fixed.load(0xF000);
        fixed.op(0xFE, {250}); // CP 250
        fixed.jumpBack(0x38, wait);
        fixed.ldA(2);
        fixed.store(0xD003);
        fixed.word(0xC3, 0x8000);

        banked.voice(1, 1, 0x0000, 40, 0x0800, 0x130);
        const std::uint16_t idle = banked.here();
        banked.op(0x76); // HALT
        banked.jumpBack(0x18, idle);

        samples = squareSample(32, 2);
        samples.resize(0x10000);
        const std::vector<std::uint8_t> second = squareSample(20, 2);
        samples.insert(samples.end(), second.begin(), second.end());
    }

    // The Z80 image: the fixed 32 KiB, then bank 2 at 0x8000 + 2 * 0x4000.
    std::vector<std::uint8_t> z80(const std::vector<std::uint8_t>& fixedBytes) const {
        std::vector<std::uint8_t> image = fixedBytes;
        image.resize(0x10000);
        image.insert(image.end(), banked.bytes.begin(), banked.bytes.end());
        return image;
    }

    std::vector<std::uint8_t> section() const {
        return joined({qsfRecord("Z80", 0, z80(fixed.bytes)), qsfRecord("SMP", 0, samples)});
    }

    std::vector<std::uint8_t> encryptedSection(const Kabuki& key) const {
        std::vector<std::uint8_t> keyBytes;
        for (const std::uint32_t word : {key.swapKey1, key.swapKey2}) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                keyBytes.push_back(static_cast<std::uint8_t>(word >> shift));
            }
        }
        keyBytes.push_back(static_cast<std::uint8_t>(key.addressKey >> 8));
        keyBytes.push_back(static_cast<std::uint8_t>(key.addressKey));
        keyBytes.push_back(key.xorKey);
        return joined({qsfRecord("KEY", 0, keyBytes), qsfRecord("Z80", 0, z80(fixed.encrypted(key))),
                       qsfRecord("SMP", 0, samples)});
    }
};

inline std::vector<std::uint8_t> qsfTones(const std::string& tags = "") {
    return makeXsf(0x41, QsfTones().section(), tags);
}

} // namespace qz::test
