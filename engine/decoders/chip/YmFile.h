#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qz {

// An Atari ST YM register dump: one snapshot of the chip's registers per frame of the replay,
// played at a fixed frame rate, with digitised drums and timer effects in the later versions.
struct YmFile {
    enum class Version { Ym2, Ym3, Ym3b, Ym4, Ym5, Ym6 };

    Version version = Version::Ym3;
    std::string format;           // "YM 2" to "YM 6", "YM 3b"
    double clock = 2000000;       // of the chip, in Hz
    std::uint32_t frameRate = 50; // frames per second
    std::uint32_t loopFrame = 0;
    // 16 values per frame: registers 0 to 13 as written (13 is 0xFF when the frame does not write
    // the envelope shape), then 14 and 15, which carry timer counts of the effects; the free high
    // bits of registers 1, 3, 6 and 8 to 10 code those effects.
    std::vector<std::array<std::uint8_t, 16>> frames;
    // Each drum as fixed 4-bit volumes, one per sample.
    std::vector<std::vector<std::uint8_t>> drums;
    std::string title; // as stored, in the file's own encoding
    std::string author;
};

// A YM Digimix file: no chip at all, but a bank of 8-bit samples played as a sequence of blocks,
// each a stretch of the bank repeated a number of times at its own sample rate.
struct YmDigimix {
    struct Block {
        std::uint32_t start = 0;  // first sample in the bank
        std::uint32_t length = 0; // samples, at least 1
        std::uint32_t repeats = 0;
        std::uint32_t rate = 0; // samples per second, at least 1
    };

    std::vector<std::int8_t> bank;
    std::vector<Block> blocks;
    std::string title;
    std::string author;
};

// A YM Tracker file: up to eight voices playing 8-bit samples, each frame giving every voice its
// sample rate, volume and possibly a new sample to start.
struct YmTracker {
    static constexpr std::uint32_t kMaxVoices = 8;

    struct Sample {
        std::vector<std::int8_t> data;
        std::uint32_t loopLength = 0; // samples a looping voice jumps back at the end, at most the size
    };
    struct Line {
        std::uint8_t start = 0xFF; // the sample to start from its beginning, 0xFF for none
        std::uint8_t volume = 0;   // 0 to 63 in bits 0 to 5; bit 6 loops the sample
        std::uint16_t rate = 0;    // samples per second before the shift; 0 silences the voice
    };

    int version = 1;
    std::uint32_t voices = 0;
    std::uint32_t frameRate = 50;
    std::uint32_t rateShift = 0; // every rate is multiplied by 2^rateShift
    std::vector<Sample> samples;
    std::vector<Line> lines; // frame after frame, one line per voice
    std::string title;
    std::string author;
};

using YmSong = std::variant<YmFile, YmDigimix, YmTracker>;

// The tune in a YM file (register dumps YM2! to YM6!, YM Digimix and YM Tracker), also when the
// file is the LHA archive it was packed in; none when the bytes are not a file this reader knows or
// are cut short or inconsistent. Throws nothing else than std::bad_alloc. Keeps no state; any thread.
std::optional<YmSong> readYmSong(const std::vector<std::uint8_t>& bytes);

} // namespace qz
