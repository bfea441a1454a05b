#include "decoders/chip/YmFile.h"

#include "chips/Psg.h"
#include "core/SourceFile.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

namespace qz {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Attribute bits of YM4 to YM6 headers.
constexpr std::uint32_t kInterleaved = 1;
constexpr std::uint32_t kSignedDrums = 2;
constexpr std::uint32_t kFourBitDrums = 4;

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view text, std::size_t at = 0) {
    return bytes.size() >= at + text.size() && std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

// Reads big-endian numbers and strings and remembers running off the end instead of throwing.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes, std::size_t at) : bytes_(bytes), at_(at) {}

    bool ok() const { return ok_; }
    std::size_t at() const { return at_; }
    std::uint64_t left() const { return ok_ ? bytes_.size() - at_ : 0; }

    std::uint32_t number(int width) {
        if (!take(static_cast<std::uint64_t>(width))) {
            return 0;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < width; ++i) {
            value = (value << 8) | bytes_[at_ - static_cast<std::size_t>(width) + static_cast<std::size_t>(i)];
        }
        return value;
    }

    std::span<const std::uint8_t> block(std::uint64_t size) {
        if (!take(size)) {
            return {};
        }
        return bytes_.subspan(at_ - static_cast<std::size_t>(size), static_cast<std::size_t>(size));
    }

    std::string text() {
        const auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>(std::min(at_, bytes_.size()));
        const auto end = std::find(begin, bytes_.end(), 0);
        if (!ok_ || end == bytes_.end()) {
            ok_ = false;
            return {};
        }
        at_ += static_cast<std::size_t>(end - begin) + 1;
        return {begin, end};
    }

private:
    bool take(std::uint64_t size) {
        if (!ok_ || size > bytes_.size() - at_) {
            ok_ = false;
            return false;
        }
        at_ += static_cast<std::size_t>(size);
        return true;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_;
    bool ok_ = true;
};

// The fixed volume whose level is nearest to an 8-bit linear sample.
std::uint8_t nearestVolume(std::uint8_t sample) {
    const float wanted = sample / 255.0f;
    std::uint8_t best = 0;
    for (std::uint8_t v = 1; v < 16; ++v) {
        const float level = chips::Psg::level(chips::Psg::Model::Ym2149, 2 * v + 1);
        const float bestLevel = best == 0 ? 0.0f : chips::Psg::level(chips::Psg::Model::Ym2149, 2 * best + 1);
        if (std::fabs(level - wanted) < std::fabs(bestLevel - wanted)) {
            best = v;
        }
    }
    return best;
}

std::vector<std::uint8_t> drumVolumes(std::span<const std::uint8_t> data, std::uint32_t attributes) {
    std::vector<std::uint8_t> volumes(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        if ((attributes & kFourBitDrums) != 0) {
            volumes[i] = data[i] & 0x0F;
        } else {
            const auto linear = static_cast<std::uint8_t>((attributes & kSignedDrums) != 0 ? data[i] ^ 0x80 : data[i]);
            volumes[i] = nearestVolume(linear);
        }
    }
    return volumes;
}

// Register data of `count` frames of `width` registers, stored frame after frame or register after
// register; registers a frame does not store are 0 (13 is 0xFF: no shape written).
bool readFrames(YmFile& song, std::span<const std::uint8_t> data, std::uint64_t count, int width, bool interleaved) {
    if (count == 0 || data.size() / static_cast<std::uint64_t>(width) < count) {
        return false;
    }
    song.frames.resize(static_cast<std::size_t>(count));
    for (std::size_t frame = 0; frame < song.frames.size(); ++frame) {
        auto& regs = song.frames[frame];
        regs.fill(0);
        for (std::size_t reg = 0; reg < static_cast<std::size_t>(width); ++reg) {
            regs[reg] = interleaved ? data[reg * count + frame] : data[frame * static_cast<std::size_t>(width) + reg];
        }
    }
    return true;
}

std::optional<YmFile> readEarly(std::span<const std::uint8_t> bytes) {
    YmFile song;
    std::uint64_t end = bytes.size();
    if (startsWith(bytes, "YM2!")) {
        song.version = YmFile::Version::Ym2;
        song.format = "YM 2";
    } else if (startsWith(bytes, "YM3!")) {
        song.format = "YM 3";
    } else {
        song.version = YmFile::Version::Ym3b;
        song.format = "YM 3b";
        if (bytes.size() < 8) {
            return std::nullopt;
        }
        end -= 4;
        const std::uint8_t* loop = bytes.data() + end;
        song.loopFrame = loop[0] | (loop[1] << 8) | (loop[2] << 16) | (static_cast<std::uint32_t>(loop[3]) << 24);
    }
    if (!readFrames(song, bytes.subspan(4, static_cast<std::size_t>(end - 4)), (end - 4) / 14, 14, true)) {
        return std::nullopt;
    }
    return song;
}

std::optional<YmFile> readLater(std::span<const std::uint8_t> bytes) {
    YmFile song;
    const char version = static_cast<char>(bytes[2]);
    song.version = version == '4' ? YmFile::Version::Ym4 : version == '5' ? YmFile::Version::Ym5 : YmFile::Version::Ym6;
    song.format = std::string("YM ") + version;
    Reader in(bytes, 12);
    const std::uint32_t frameCount = in.number(4);
    const std::uint32_t attributes = in.number(4);
    std::uint32_t drumCount = 0;
    if (song.version == YmFile::Version::Ym4) {
        drumCount = in.number(4);
        song.loopFrame = in.number(4);
    } else {
        drumCount = in.number(2);
        const std::uint32_t clock = in.number(4);
        const std::uint32_t rate = in.number(2);
        song.loopFrame = in.number(4);
        in.block(in.number(2)); // room for later additions
        song.clock = clock == 0 ? 2000000 : clock;
        song.frameRate = rate;
    }
    for (std::uint32_t i = 0; i < drumCount && in.ok(); ++i) {
        const std::span<const std::uint8_t> data = in.block(in.number(4));
        song.drums.push_back(drumVolumes(data, attributes));
    }
    song.title = in.text();
    song.author = in.text();
    in.text(); // comment
    if (!in.ok() || !readFrames(song, bytes.subspan(in.at()), frameCount, 16, (attributes & kInterleaved) != 0)) {
        return std::nullopt;
    }
    return song;
}

std::vector<std::int8_t> signedSamples(std::span<const std::uint8_t> data, bool isSigned) {
    std::vector<std::int8_t> samples(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        samples[i] = static_cast<std::int8_t>(isSigned ? data[i] : data[i] ^ 0x80);
    }
    return samples;
}

// Blocks beyond the bank, or of no length or rate, make the file damaged.
std::optional<YmDigimix> readDigimix(std::span<const std::uint8_t> bytes) {
    // The file format's own player repeats a block 32 times at the most.
    constexpr std::uint32_t kMostRepeats = 32;
    YmDigimix song;
    Reader in(bytes, 12);
    const bool isSigned = (in.number(4) & 1) != 0;
    const std::uint32_t bankSize = in.number(4);
    const std::uint32_t blockCount = in.number(4);
    if (blockCount > in.left() / 12) {
        return std::nullopt;
    }
    song.blocks.resize(blockCount);
    for (YmDigimix::Block& block : song.blocks) {
        block.start = in.number(4);
        block.length = in.number(4);
        block.repeats = std::min(in.number(2), kMostRepeats);
        block.rate = in.number(2);
        if (block.length == 0 || block.rate == 0 || block.length > bankSize || block.start > bankSize - block.length) {
            return std::nullopt;
        }
    }
    song.title = in.text();
    song.author = in.text();
    in.text(); // comment
    const std::span<const std::uint8_t> bank = in.block(bankSize);
    if (!in.ok() || song.blocks.empty()) {
        return std::nullopt;
    }
    song.bank = signedSamples(bank, isSigned);
    return song;
}

std::optional<YmTracker> readTracker(std::span<const std::uint8_t> bytes) {
    YmTracker song;
    song.version = bytes[3] == '2' ? 2 : 1;
    Reader in(bytes, 12);
    song.voices = in.number(2);
    song.frameRate = in.number(2);
    const std::uint32_t frameCount = in.number(4);
    in.number(4); // loop frame
    const std::uint32_t sampleCount = in.number(2);
    const std::uint32_t attributes = in.number(4);
    if (song.version == 2) {
        song.rateShift = attributes >> 28;
    }
    song.title = in.text();
    song.author = in.text();
    in.text(); // comment
    for (std::uint32_t i = 0; i < sampleCount && in.ok(); ++i) {
        YmTracker::Sample sample;
        const std::uint32_t size = in.number(2);
        sample.loopLength = size;
        if (song.version == 2) {
            sample.loopLength = std::min(size, in.number(2));
            in.number(2); // flags
        }
        // Samples are stored unsigned.
        sample.data = signedSamples(in.block(size), false);
        song.samples.push_back(std::move(sample));
    }
    const std::uint64_t columns = 4ull * song.voices;
    if (!in.ok() || song.voices == 0 || song.voices > YmTracker::kMaxVoices || frameCount == 0 ||
        in.left() / columns < frameCount) {
        return std::nullopt;
    }
    // Each line is the sample to start, the volume and the rate's high and low bytes; interleaved
    // files store each of those columns for all frames in turn.
    const std::span<const std::uint8_t> data = in.block(columns * frameCount);
    const bool interleaved = (attributes & kInterleaved) != 0;
    const auto at = [&](std::uint64_t frame, std::uint64_t column) {
        return data[static_cast<std::size_t>(interleaved ? column * frameCount + frame : frame * columns + column)];
    };
    song.lines.resize(static_cast<std::size_t>(frameCount * song.voices));
    for (std::uint64_t frame = 0; frame < frameCount; ++frame) {
        for (std::uint64_t voice = 0; voice < song.voices; ++voice) {
            YmTracker::Line& line = song.lines[static_cast<std::size_t>(frame * song.voices + voice)];
            line.start = at(frame, 4 * voice);
            line.volume = at(frame, 4 * voice + 1);
            line.rate = static_cast<std::uint16_t>(at(frame, 4 * voice + 2) << 8 | at(frame, 4 * voice + 3));
        }
    }
    return song;
}

std::optional<YmSong> readPlain(std::span<const std::uint8_t> bytes) {
    if (startsWith(bytes, "YM2!") || startsWith(bytes, "YM3!") || startsWith(bytes, "YM3b")) {
        return readEarly(bytes);
    }
    if (!startsWith(bytes, "LeOnArD!", 4)) {
        return std::nullopt;
    }
    if (startsWith(bytes, "YM4!") || startsWith(bytes, "YM5!") || startsWith(bytes, "YM6!")) {
        return readLater(bytes);
    }
    if (startsWith(bytes, "MIX1")) {
        return readDigimix(bytes);
    }
    if (startsWith(bytes, "YMT1") || startsWith(bytes, "YMT2")) {
        return readTracker(bytes);
    }
    return std::nullopt;
}

using ArchiveReader = std::unique_ptr<archive, decltype(&archive_read_free)>;

// The first file of an LHA archive, or none when it is not one, is damaged or unpacks to more than
// the engine unpacks of any file.
std::optional<Bytes> unpackLha(const Bytes& bytes) {
    ArchiveReader reader(archive_read_new(), archive_read_free);
    if (!reader) {
        return std::nullopt;
    }
    archive_read_support_format_lha(reader.get());
    archive_entry* header = nullptr;
    if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK ||
        archive_read_next_header(reader.get(), &header) != ARCHIVE_OK) {
        return std::nullopt;
    }
    Bytes unpacked;
    std::array<std::uint8_t, 65536> block{};
    for (;;) {
        const la_ssize_t got = archive_read_data(reader.get(), block.data(), block.size());
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return unpacked;
        }
        if (unpacked.size() + static_cast<std::uint64_t>(got) > kMaxUnpackedSize) {
            return std::nullopt;
        }
        unpacked.insert(unpacked.end(), block.begin(), block.begin() + got);
    }
}

} // namespace

std::optional<YmSong> readYmSong(const Bytes& bytes) {
    if (auto song = readPlain(bytes)) {
        return song;
    }
    if (bytes.size() >= 22 && startsWith(bytes, "-lh5-", 2)) {
        if (const auto unpacked = unpackLha(bytes)) {
            return readPlain(*unpacked);
        }
    }
    return std::nullopt;
}

} // namespace qz
