#pragma once

// Small music files that no package ships, made byte by byte: SID tunes with steady tones and CD-XA
// sectors.

#include "ChipTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace qz::test {

// One steady tone: the SID register offset of the voice (0, 7 or 14 on the chip at base) and its
// frequency register.
struct Tone {
    std::uint16_t base;
    std::uint8_t voice;
    std::uint16_t frequency;
};

// 6502 code at $1000: init sets every tone up, play (called each frame) writes their control
// registers again, as a player does at every note.
inline Bytes makeSidCode(const std::vector<Tone>& tones, std::uint16_t& playAddress) {
    Bytes code;
    const auto store = [&](std::uint8_t value, std::uint16_t address) {
        code.insert(code.end(),
                    {0xA9, value, 0x8D, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8)});
    };
    for (const Tone& tone : tones) {
        const std::uint16_t voice = tone.base + tone.voice;
        store(0x0F, tone.base + 0x18); // volume 15, no filter
        store(0x00, voice + 5);        // attack 0, decay 0
        store(0xF0, voice + 6);        // sustain 15
        store(static_cast<std::uint8_t>(tone.frequency), voice);
        store(static_cast<std::uint8_t>(tone.frequency >> 8), voice + 1);
        store(0x21, voice + 4); // sawtooth, gate on
    }
    code.push_back(0x60);
    playAddress = static_cast<std::uint16_t>(0x1000 + code.size());
    for (const Tone& tone : tones) {
        store(0x21, tone.base + tone.voice + 4);
    }
    code.push_back(0x60);
    return code;
}

struct Psid {
    std::vector<Tone> tones;
    std::uint16_t songs = 1;
    std::uint16_t startSong = 1;
    std::uint8_t secondChip = 0; // middle bytes of its address: 0x42 is $D420
    std::string title = "Two Tones";
    std::string author = "Quaverlark";
    std::uint16_t flags = 0x0024; // PAL, 8580
};

inline Bytes makePsid(const Psid& p) {
    Bytes psid(0x7C, 0);
    std::memcpy(psid.data(), "PSID", 4);
    putBe16(psid, 0x04, p.secondChip != 0 ? 3 : 2);
    putBe16(psid, 0x06, 0x7C);
    putBe16(psid, 0x08, 0x1000);
    putBe16(psid, 0x0A, 0x1000);
    std::uint16_t play = 0;
    const Bytes code = makeSidCode(p.tones, play);
    putBe16(psid, 0x0C, play);
    putBe16(psid, 0x0E, p.songs);
    putBe16(psid, 0x10, p.startSong);
    std::memcpy(psid.data() + 0x16, p.title.data(), p.title.size());
    std::memcpy(psid.data() + 0x36, p.author.data(), p.author.size());
    putBe16(psid, 0x76, p.flags | (p.secondChip != 0 ? 0x80 : 0));
    psid[0x7A] = p.secondChip;
    psid.insert(psid.end(), code.begin(), code.end());
    return psid;
}

// Frequency register of a pitch on a PAL machine.
inline std::uint16_t sidFrequency(double hz) {
    return static_cast<std::uint16_t>(std::lround(hz * 16777216.0 / 985248.0));
}

inline constexpr std::uint8_t kXaAudio = 0x64; // real-time, form 2, audio
inline constexpr std::uint8_t kXaStereo = 0x01;
inline constexpr std::uint8_t kXaHalfRate = 0x04;
inline constexpr std::uint8_t kXaEightBit = 0x10;

struct SectorSpec {
    std::uint8_t file = 1;
    std::uint8_t channel = 0;
    std::uint8_t submode = kXaAudio;
    std::uint8_t coding = 0;
    std::uint32_t seed = 1;
    int maxShift = 15;
    bool brokenCopy = false; // the subheader copy differs
};

// One 2352-byte mode 2 sector with pseudo-random sound groups whose parameters walk through every
// filter and every shift up to maxShift.
inline Bytes makeSector(const SectorSpec& spec) {
    Bytes sector(2352, 0);
    sector[0] = 0x00;
    std::fill(sector.begin() + 1, sector.begin() + 11, 0xFF);
    sector[15] = 2;
    const std::array<std::uint8_t, 4> subheader = {spec.file, spec.channel, spec.submode, spec.coding};
    std::copy(subheader.begin(), subheader.end(), sector.begin() + 16);
    std::copy(subheader.begin(), subheader.end(), sector.begin() + 20);
    if (spec.brokenCopy) {
        sector[21] ^= 1;
    }
    std::uint32_t state = spec.seed * 2654435761u + 12345;
    const auto random = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(state >> 24);
    };
    for (int g = 0; g < 18; ++g) {
        std::uint8_t* group = sector.data() + 24 + g * 128;
        for (int u = 0; u < 8; ++u) {
            const int shift = (g * 8 + u + static_cast<int>(spec.seed)) % (spec.maxShift + 1);
            const int filter = (g + u) % 4;
            group[4 + u] = static_cast<std::uint8_t>(filter << 4 | shift);
        }
        std::copy(group + 4, group + 8, group);
        std::copy(group + 8, group + 12, group + 12);
        for (int i = 16; i < 128; ++i) {
            group[i] = random();
        }
    }
    return sector;
}

inline Bytes concat(const std::vector<Bytes>& sectors) {
    Bytes all;
    for (const Bytes& sector : sectors) {
        all.insert(all.end(), sector.begin(), sector.end());
    }
    return all;
}

// The same sectors without sync and header: the 2336-byte form.
inline Bytes bare(const std::vector<Bytes>& sectors) {
    Bytes all;
    for (const Bytes& sector : sectors) {
        all.insert(all.end(), sector.begin() + 16, sector.end());
    }
    return all;
}

inline Bytes riffCdxa(const Bytes& data) {
    Bytes file(44, 0);
    std::memcpy(file.data(), "RIFF", 4);
    std::memcpy(file.data() + 8, "CDXA", 4);
    std::memcpy(file.data() + 12, "fmt ", 4);
    putLe32(file, 16, 16);
    std::memcpy(file.data() + 36, "data", 4);
    putLe32(file, 40, static_cast<std::uint32_t>(data.size()));
    file.insert(file.end(), data.begin(), data.end());
    putLe32(file, 4, static_cast<std::uint32_t>(file.size() - 8));
    return file;
}

inline std::vector<Bytes> xaSectors(int count, SectorSpec spec) {
    std::vector<Bytes> result;
    for (int i = 0; i < count; ++i) {
        result.push_back(makeSector(spec));
        ++spec.seed;
    }
    return result;
}

} // namespace qz::test
