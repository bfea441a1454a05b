#pragma once

#include "support/M68kAssembler.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qz::test {

// An SNDH file assembled from its parts: header tags (assembler lines after "SNDH"), the init
// routine (D0 = the subsong, 1-based), the play routine, and anything after them. Both routines
// end in the RTS added here.
struct SndhSource {
    std::string tags;
    std::string init;
    std::string play;
    std::string extra;
};

inline std::vector<std::uint8_t> makeSndh(const SndhSource& s) {
    return assemble68k("start: bra.w init\n bra.w exit\n bra.w play\n .ascii \"SNDH\"\n" + s.tags +
                       "\n .ascii \"HDNS\"\n .even\ninit:\n" + s.init + "\n rts\nexit: rts\nplay:\n" + s.play +
                       "\n rts\n" + s.extra);
}

// Voice A plays a square tone at 2 MHz / (16 × period): period 284 (440.1 Hz) for subsong 1,
// 142 (880.3 Hz) for subsong 2. Each replay call switches voice A on (even calls, from the first)
// or off (odd calls), so the sound shows when the calls fall.
inline SndhSource toneReplay(const std::string& timerTag) {
    return {
        " .ascii \"TITL\"\n .asciz \"Two Tones\"\n"
        " .ascii \"COMM\"\n .asciz \"Quaverlark\"\n"
        " .ascii \"YEAR\"\n .asciz \"2026\"\n"
        " .asciz \"##02\"\n .asciz \"!#02\"\n"
        " .asciz \"" +
            timerTag +
            "\"\n"
            " .ascii \"TIME\"\n .short 3,2\n",
        " move.l #0xffff8800,%a0\n"
        " move.w #284,%d1\n"
        " cmp.w #2,%d0\n"
        " bne.s 1f\n"
        " move.w #142,%d1\n"
        "1: move.b #0,(%a0)\n move.b %d1,2(%a0)\n"
        " lsr.w #8,%d1\n"
        " move.b #1,(%a0)\n move.b %d1,2(%a0)\n"
        " move.l #0x07003e00,(%a0)\n" // mixer: tone A only (select and data in one long write)
        " lea calls(%pc),%a1\n clr.w (%a1)",
        " lea calls(%pc),%a1\n"
        " move.w (%a1),%d0\n"
        " addq.w #1,(%a1)\n"
        " move.l #0xffff8800,%a0\n"
        " move.b #8,(%a0)\n"
        " btst #0,%d0\n"
        " sne %d0\n"
        " not.b %d0\n"
        " andi.b #15,%d0\n"
        " move.b %d0,2(%a0)",
        "calls: .short 0\n",
    };
}

} // namespace qz::test

namespace qz::test {

// Writes streams of the "ICE!" format of Pack-Ice 2.3x, which its unpacker reads backwards from the
// end: an anchor byte, then bits (MSB first, a byte loaded whenever the last one is used up) and
// literal bytes in the order they are needed. The unpacked data is described from its end. No packer
// of that format is at hand; these are real streams of it, made by hand.
class IceWriter {
public:
    // raw[from, to) as a run of literals.
    void literals(const std::vector<std::uint8_t>& raw, std::size_t from, std::size_t to) {
        bit(1);
        std::uint32_t left = static_cast<std::uint32_t>(to - from - 1);
        const int widths[] = {1, 2, 2, 3, 8, 15};
        for (int i = 0; i < 6; ++i) {
            const std::uint32_t escape = (1u << widths[i]) - 1;
            if (i == 5 || left < escape) {
                bits(left, widths[i]);
                break;
            }
            bits(escape, widths[i]);
            left -= escape;
        }
        for (std::size_t i = to; i > from; --i) {
            stream_.push_back(raw[i - 1]);
        }
    }
    void noLiterals() { bit(0); }
    // A copy of length bytes from distance bytes further on (distance 1, or at least length).
    void match(std::uint32_t length, std::uint32_t distance) {
        const std::uint32_t l = length - 2;
        if (l == 0) {
            bit(0);
        } else if (l == 1) {
            bits(2, 2);
        } else if (l < 4) {
            bits(6, 3), bits(l - 2, 1);
        } else if (l < 8) {
            bits(14, 4), bits(l - 4, 2);
        } else {
            bits(15, 4), bits(l - 8, 10);
        }
        if (length == 2) {
            const std::uint32_t d = distance - 1;
            d < 64 ? (bit(0), bits(d, 6)) : (bit(1), bits(d - 64, 9));
            return;
        }
        const std::uint32_t d = distance == 1 ? 0 : distance - length + 1;
        if (d < 32) {
            bits(2, 2), bits(d, 5);
        } else if (d < 288) {
            bit(0), bits(d - 32, 8);
        } else {
            bits(3, 2), bits(d - 288, 12);
        }
    }
    std::vector<std::uint8_t> finish(std::size_t rawSize) {
        bit(0); // no picture
        std::vector<std::uint8_t> packed = {'I', 'C', 'E', '!', 0, 0, 0, 0, 0, 0, 0, 0};
        packed.insert(packed.end(), stream_.rbegin(), stream_.rend());
        packed.push_back(0x80); // the anchor: a marker bit and no data bits
        for (int i = 0; i < 4; ++i) {
            packed[4 + i] = static_cast<std::uint8_t>(packed.size() >> (24 - 8 * i));
            packed[8 + i] = static_cast<std::uint8_t>(rawSize >> (24 - 8 * i));
        }
        return packed;
    }

private:
    void bit(int value) {
        if (used_ == 8) {
            stream_.push_back(0);
            slot_ = stream_.size() - 1;
            used_ = 0;
        }
        stream_[slot_] |= static_cast<std::uint8_t>(value << (7 - used_++));
    }
    void bits(std::uint32_t value, int width) {
        for (int b = width - 1; b >= 0; --b) {
            bit(static_cast<int>((value >> b) & 1));
        }
    }

    std::vector<std::uint8_t> stream_; // in the order the unpacker reads it
    std::size_t slot_ = 0;
    int used_ = 8;
};

// The whole of raw as one run of literals (up to 33035 bytes).
inline std::vector<std::uint8_t> packIceLiterals(const std::vector<std::uint8_t>& raw) {
    IceWriter writer;
    writer.literals(raw, 0, raw.size());
    return writer.finish(raw.size());
}

} // namespace qz::test
