#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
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

// The tune in a YM file, also when the file is the LHA archive it was packed in; none when the
// bytes are not a YM file this reader knows (YM2! to YM6!) or are cut short. Throws nothing else
// than std::bad_alloc. Keeps no state; any thread.
std::optional<YmFile> readYmFile(const std::vector<std::uint8_t>& bytes);

} // namespace qz
