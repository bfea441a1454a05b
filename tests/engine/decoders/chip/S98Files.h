#pragma once

// Makes S98 logs of versions 0 to 3 for the tests.
#include "ChipTestSupport.h"

#include <optional>
#include <string>
#include <vector>

namespace qz::test {

struct S98Device {
    std::uint32_t type;
    std::uint32_t clock;
};

// A command stream, written with the helpers below.
struct S98Stream {
    Bytes bytes;
    std::optional<std::size_t> loopAt; // offset of the loop point inside the stream

    S98Stream& write(int device, int port, int reg, int value) {
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(device * 2 + port), static_cast<std::uint8_t>(reg),
                                   static_cast<std::uint8_t>(value)});
        return *this;
    }
    // n ticks: one 0xFF for a single tick, else 0xFE with n - 2 in 7-bit groups.
    S98Stream& wait(std::uint64_t n) {
        if (n == 1) {
            bytes.push_back(0xFF);
            return *this;
        }
        bytes.push_back(0xFE);
        std::uint64_t rest = n - 2;
        do {
            const auto group = static_cast<std::uint8_t>(rest & 0x7F);
            rest >>= 7;
            bytes.push_back(static_cast<std::uint8_t>(group | (rest != 0 ? 0x80 : 0)));
        } while (rest != 0);
        return *this;
    }
    S98Stream& loop() {
        loopAt = bytes.size();
        return *this;
    }
    S98Stream& end() {
        bytes.push_back(0xFD);
        return *this;
    }
    // Voice `voice` of a PSG at a tone period and volume 15, its tone alone in the mixer.
    S98Stream& tone(int device, int voice, std::uint32_t period, int mixer = 0x3E) {
        write(device, 0, 2 * voice, static_cast<int>(period & 0xFF));
        write(device, 0, 2 * voice + 1, static_cast<int>(period >> 8));
        write(device, 0, 7, mixer);
        return write(device, 0, 8 + voice, 15);
    }
    // FM channel `channel` (0 to 5) of an OPN-family chip as one sine at full level (algorithm 7,
    // operator 4 alone), keyed on.
    S98Stream& opnSine(int device, int channel, std::uint32_t fnumber, int block) {
        const int port = channel / 3;
        const int slot = channel % 3;
        for (int offset : {0, 4, 8, 12}) {
            write(device, port, 0x30 + offset + slot, 1);
            write(device, port, 0x40 + offset + slot, offset == 12 ? 0 : 127);
            write(device, port, 0x50 + offset + slot, 31);
            write(device, port, 0x80 + offset + slot, 0x0F);
        }
        write(device, port, 0xB0 + slot, 7);
        write(device, port, 0xB4 + slot, 0xC0);
        return opnPitch(device, channel, fnumber, block).write(device, 0, 0x28, 0x80 | (port << 2) | slot);
    }
    S98Stream& opnPitch(int device, int channel, std::uint32_t fnumber, int block) {
        const int port = channel / 3;
        write(device, port, 0xA4 + channel % 3, static_cast<int>((block << 3) | (fnumber >> 8)));
        return write(device, port, 0xA0 + channel % 3, static_cast<int>(fnumber & 0xFF));
    }
    // The same on a YM2151: channel 0 to 7 at key code kc, both sides.
    S98Stream& opmSine(int device, int channel, int kc) {
        write(device, 0, 0x20 + channel, 0xC7);
        write(device, 0, 0x28 + channel, kc);
        for (int slot = 0; slot < 4; ++slot) {
            write(device, 0, 0x40 + slot * 8 + channel, 1);
            write(device, 0, 0x60 + slot * 8 + channel, slot == 3 ? 0 : 127);
            write(device, 0, 0x80 + slot * 8 + channel, 31);
            write(device, 0, 0xE0 + slot * 8 + channel, 0x0F);
        }
        return write(device, 0, 0x08, 0x40 | channel);
    }
};

struct S98Spec {
    int version = 3;
    std::uint32_t timer1 = 1; // 1 ms ticks
    std::uint32_t timer2 = 1000;
    std::vector<S98Device> devices;
    std::optional<std::uint32_t> deviceCount; // version 3's count when it differs from the list
    Bytes tag;
    S98Stream stream;
};

inline Bytes makeS98(const S98Spec& spec) {
    Bytes bytes(32, 0);
    bytes[0] = 'S';
    bytes[1] = '9';
    bytes[2] = '8';
    bytes[3] = static_cast<std::uint8_t>('0' + spec.version);
    putLe32(bytes, 4, spec.timer1);
    putLe32(bytes, 8, spec.timer2);
    if (spec.version >= 2) {
        for (const S98Device& device : spec.devices) {
            bytes.resize(bytes.size() + 16);
            putLe32(bytes, bytes.size() - 16, device.type);
            putLe32(bytes, bytes.size() - 12, device.clock);
        }
        if (spec.version == 2) {
            bytes.resize(bytes.size() + 16); // the list ends at a type-0 entry
        }
        putLe32(bytes, 28, spec.deviceCount.value_or(static_cast<std::uint32_t>(spec.devices.size())));
    }
    const std::size_t data = bytes.size();
    putLe32(bytes, 20, static_cast<std::uint32_t>(data));
    bytes.insert(bytes.end(), spec.stream.bytes.begin(), spec.stream.bytes.end());
    if (spec.stream.loopAt) {
        putLe32(bytes, 24, static_cast<std::uint32_t>(data + *spec.stream.loopAt));
    }
    if (!spec.tag.empty()) {
        putLe32(bytes, 16, static_cast<std::uint32_t>(bytes.size()));
        bytes.insert(bytes.end(), spec.tag.begin(), spec.tag.end());
        bytes.push_back(0);
    }
    return bytes;
}

inline Bytes textBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

} // namespace qz::test
