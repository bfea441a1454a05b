#pragma once

// Makes YM files of every version, and LHA archives holding them, for the tests.
#include "ChipTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace qz::test {

using YmFrame = std::array<std::uint8_t, 16>;

struct YmTune {
    std::string magic = "YM5!"; // "YM2!", "YM3!", "YM3b", "YM4!", "YM5!" or "YM6!"
    std::vector<YmFrame> frames;
    std::vector<Bytes> drums;
    std::uint32_t attributes = 1; // interleaved
    std::uint32_t clock = 2000000;
    std::uint16_t rate = 50;
    std::uint32_t loopFrame = 0;
    std::string title = "Test Tune";
    std::string author = "Quaverlark";
};

inline void appendBe(Bytes& bytes, std::uint32_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

inline void appendText(Bytes& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

inline Bytes makeYm(const YmTune& tune) {
    Bytes bytes;
    appendText(bytes, tune.magic);
    const bool early = tune.magic == "YM2!" || tune.magic == "YM3!" || tune.magic == "YM3b";
    const std::size_t width = early ? 14 : 16;
    const bool interleaved = early || (tune.attributes & 1) != 0;
    if (!early) {
        appendText(bytes, "LeOnArD!");
        appendBe(bytes, static_cast<std::uint32_t>(tune.frames.size()), 4);
        appendBe(bytes, tune.attributes, 4);
        if (tune.magic == "YM4!") {
            appendBe(bytes, static_cast<std::uint32_t>(tune.drums.size()), 4);
            appendBe(bytes, tune.loopFrame, 4);
        } else {
            appendBe(bytes, static_cast<std::uint32_t>(tune.drums.size()), 2);
            appendBe(bytes, tune.clock, 4);
            appendBe(bytes, tune.rate, 2);
            appendBe(bytes, tune.loopFrame, 4);
            appendBe(bytes, 3, 2); // three bytes of later additions, skipped
            appendText(bytes, "abc");
        }
        for (const Bytes& drum : tune.drums) {
            appendBe(bytes, static_cast<std::uint32_t>(drum.size()), 4);
            bytes.insert(bytes.end(), drum.begin(), drum.end());
        }
        for (const std::string& text : {tune.title, tune.author, std::string("made by a test")}) {
            appendText(bytes, text);
            bytes.push_back(0);
        }
    }
    const std::size_t start = bytes.size();
    bytes.resize(start + width * tune.frames.size());
    for (std::size_t f = 0; f < tune.frames.size(); ++f) {
        for (std::size_t r = 0; r < width; ++r) {
            const std::size_t at = interleaved ? r * tune.frames.size() + f : f * width + r;
            bytes[start + at] = tune.frames[f][r];
        }
    }
    if (tune.magic == "YM3b") {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(tune.loopFrame >> (8 * i)));
        }
    } else if (!early) {
        appendText(bytes, "End!");
    }
    return bytes;
}

// A frame with voice A at a tone period and volume 15, B and C silent, no envelope write.
inline YmFrame toneFrame(std::uint32_t periodA, std::uint32_t periodB = 0, std::uint32_t periodC = 0) {
    YmFrame f{};
    const std::uint32_t periods[3] = {periodA, periodB, periodC};
    std::uint8_t mixer = 0x3F;
    for (int v = 0; v < 3; ++v) {
        f[2 * v] = static_cast<std::uint8_t>(periods[v]);
        f[2 * v + 1] = static_cast<std::uint8_t>(periods[v] >> 8);
        if (periods[v] != 0) {
            mixer &= static_cast<std::uint8_t>(~(1u << v));
            f[8 + v] = 15;
        }
    }
    f[7] = mixer;
    f[13] = 0xFF;
    return f;
}

// A YM Digimix file: blocks of a sample bank, each a stretch played `repeats` times at its rate.
struct DigimixBlock {
    std::uint32_t start;
    std::uint32_t length;
    std::uint16_t repeats;
    std::uint16_t rate;
};

struct DigimixTune {
    Bytes bank; // as stored: signed when `isSigned`, else offset by 128
    bool isSigned = true;
    std::vector<DigimixBlock> blocks;
    std::string title = "Mix Tune";
    std::string author = "Quaverlark";
};

inline Bytes makeDigimix(const DigimixTune& tune) {
    Bytes bytes;
    appendText(bytes, "MIX1LeOnArD!");
    appendBe(bytes, tune.isSigned ? 1 : 0, 4);
    appendBe(bytes, static_cast<std::uint32_t>(tune.bank.size()), 4);
    appendBe(bytes, static_cast<std::uint32_t>(tune.blocks.size()), 4);
    for (const DigimixBlock& block : tune.blocks) {
        appendBe(bytes, block.start, 4);
        appendBe(bytes, block.length, 4);
        appendBe(bytes, block.repeats, 2);
        appendBe(bytes, block.rate, 2);
    }
    for (const std::string& text : {tune.title, tune.author, std::string("made by a test")}) {
        appendText(bytes, text);
        bytes.push_back(0);
    }
    bytes.insert(bytes.end(), tune.bank.begin(), tune.bank.end());
    return bytes;
}

// A YM Tracker file: per frame and voice the sample to start (0xFF none), the volume (bit 6
// loops) and the sample rate.
struct TrackerLine {
    std::uint8_t start = 0xFF;
    std::uint8_t volume = 63;
    std::uint16_t rate = 0;
};

struct TrackerSample {
    Bytes data;                   // unsigned
    std::uint16_t loopLength = 0; // YMT2 only; YMT1 loops the whole sample
};

struct TrackerTune {
    std::string magic = "YMT1"; // or "YMT2"
    std::uint16_t voices = 1;
    std::uint16_t rate = 50;
    std::uint32_t attributes = 1; // interleaved; YMT2: the rate shift in bits 28 to 31
    std::vector<TrackerSample> samples;
    std::vector<std::vector<TrackerLine>> frames; // each with one line per voice
    std::string title = "Tracker Tune";
    std::string author = "Quaverlark";
};

inline Bytes makeTracker(const TrackerTune& tune) {
    Bytes bytes;
    appendText(bytes, tune.magic + "LeOnArD!");
    appendBe(bytes, tune.voices, 2);
    appendBe(bytes, tune.rate, 2);
    appendBe(bytes, static_cast<std::uint32_t>(tune.frames.size()), 4);
    appendBe(bytes, 0, 4); // loop frame
    appendBe(bytes, static_cast<std::uint32_t>(tune.samples.size()), 2);
    appendBe(bytes, tune.attributes, 4);
    for (const std::string& text : {tune.title, tune.author, std::string("made by a test")}) {
        appendText(bytes, text);
        bytes.push_back(0);
    }
    for (const TrackerSample& sample : tune.samples) {
        appendBe(bytes, static_cast<std::uint32_t>(sample.data.size()), 2);
        if (tune.magic == "YMT2") {
            appendBe(bytes, sample.loopLength, 2);
            appendBe(bytes, 0, 2); // flags
        }
        bytes.insert(bytes.end(), sample.data.begin(), sample.data.end());
    }
    const std::size_t columns = 4u * tune.voices;
    const std::size_t start = bytes.size();
    bytes.resize(start + columns * tune.frames.size());
    for (std::size_t f = 0; f < tune.frames.size(); ++f) {
        for (std::size_t v = 0; v < tune.voices; ++v) {
            const TrackerLine& line = tune.frames[f][v];
            const std::uint8_t values[4] = {line.start, line.volume, static_cast<std::uint8_t>(line.rate >> 8),
                                            static_cast<std::uint8_t>(line.rate)};
            for (std::size_t k = 0; k < 4; ++k) {
                const std::size_t column = 4 * v + k;
                const bool interleaved = (tune.attributes & 1) != 0;
                bytes[start + (interleaved ? column * tune.frames.size() + f : f * columns + column)] = values[k];
            }
        }
    }
    return bytes;
}

// Whole periods of a sine of `period` samples, 8-bit, at most `amplitude`; offset by 128 unless
// signed.
inline Bytes sineSamples(std::size_t period, std::size_t count, bool isSigned, double amplitude = 100) {
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto value = static_cast<int>(
            std::lround(amplitude * std::sin(2 * std::numbers::pi * static_cast<double>(i % period) / period)));
        out[i] = static_cast<std::uint8_t>(isSigned ? value : value + 128);
    }
    return out;
}

// Writes bits most significant first, as LHA's -lh5- method reads them.
class BitWriter {
public:
    void put(std::uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            current_ = static_cast<std::uint8_t>((current_ << 1) | ((value >> i) & 1));
            if (++filled_ == 8) {
                bytes_.push_back(current_);
                current_ = 0;
                filled_ = 0;
            }
        }
    }
    Bytes finish() {
        if (filled_ > 0) {
            put(0, 8 - filled_);
        }
        return bytes_;
    }

private:
    Bytes bytes_;
    std::uint8_t current_ = 0;
    int filled_ = 0;
};

// The data as -lh5- blocks that hold only literals: every byte value gets an 8-bit code equal to
// itself, and the code lengths are themselves sent with a two-symbol code.
inline Bytes lh5Literals(const Bytes& data) {
    BitWriter out;
    for (std::size_t at = 0; at < data.size(); at += 65535) {
        const std::size_t count = std::min<std::size_t>(65535, data.size() - at);
        out.put(static_cast<std::uint32_t>(count), 16);
        // Code-length code: symbols 0 and 10 (a length of 10 - 2 = 8) get one bit each.
        out.put(11, 5);
        out.put(1, 3);
        out.put(0, 3);
        out.put(0, 3);
        out.put(3, 2); // three more zero lengths
        for (int i = 6; i < 10; ++i) {
            out.put(0, 3);
        }
        out.put(1, 3);
        // 256 literal lengths of 8, each the code of symbol 10.
        out.put(256, 9);
        for (int i = 0; i < 256; ++i) {
            out.put(1, 1);
        }
        // Position code: two symbols of one bit, never used.
        out.put(2, 4);
        out.put(1, 3);
        out.put(1, 3);
        for (std::size_t i = 0; i < count; ++i) {
            out.put(data[at + i], 8);
        }
    }
    return out.finish();
}

inline std::uint16_t lhaCrc(const Bytes& data) {
    std::uint16_t crc = 0;
    for (std::uint8_t byte : data) {
        crc ^= byte;
        for (int i = 0; i < 8; ++i) {
            crc = static_cast<std::uint16_t>((crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1);
        }
    }
    return crc;
}

// A level-0 LHA archive with one file packed by -lh5-.
inline Bytes makeLha(const std::string& name, const Bytes& data) {
    const Bytes packed = lh5Literals(data);
    Bytes header(22);
    header[0] = static_cast<std::uint8_t>(22 + name.size());
    std::copy_n("-lh5-", 5, header.begin() + 2);
    putLe32(header, 7, static_cast<std::uint32_t>(packed.size()));
    putLe32(header, 11, static_cast<std::uint32_t>(data.size()));
    putLe32(header, 15, 0x00210000); // 1 January 1980 in MS-DOS form
    header[19] = 0x20;
    header[20] = 0; // level
    header[21] = static_cast<std::uint8_t>(name.size());
    appendText(header, name);
    header.resize(header.size() + 2);
    putLe16(header, header.size() - 2, lhaCrc(data));
    std::uint8_t sum = 0;
    for (std::size_t i = 2; i < header.size(); ++i) {
        sum = static_cast<std::uint8_t>(sum + header[i]);
    }
    header[1] = sum;
    Bytes archive = header;
    archive.insert(archive.end(), packed.begin(), packed.end());
    archive.push_back(0);
    return archive;
}

} // namespace qz::test
