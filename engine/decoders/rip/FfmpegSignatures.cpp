#include "decoders/rip/FfmpegSignatures.h"

#include "decoders/rip/FfmpegLibrary.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace qz::ffmpeg {
namespace {

using Bytes = std::span<const std::uint8_t>;

// FFmpeg looks at the bytes with zero padding after them, so a signature may run past a short file.
std::uint8_t at(Bytes bytes, std::size_t index) {
    return index < bytes.size() ? bytes[index] : 0;
}

bool startsWith(Bytes bytes, std::string_view signature) {
    for (std::size_t i = 0; i < signature.size(); ++i) {
        if (at(bytes, i) != static_cast<std::uint8_t>(signature[i])) {
            return false;
        }
    }
    return true;
}

std::uint64_t bigEndian(Bytes bytes, std::size_t offset, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | at(bytes, offset + static_cast<std::size_t>(i));
    }
    return value;
}

// Starts that name exactly one container each; the ASF one is the first four bytes of its header GUID.
constexpr std::array<std::string_view, 12> kMagics = {
    "OggS", "FORM", "\x1a\x45\xdf\xa3", "\x30\x26\xb2\x75", "wvpk", "MAC", "TTA1", "MP+", "MPCK", "tBaK",
    "caff", ".snd",
};

bool adtsSync(Bytes bytes, std::size_t offset) {
    return at(bytes, offset) == 0xff && (at(bytes, offset + 1) & 0xf6) == 0xf0;
}

// The ADTS probe scores 50 or more only for frames from the very start, or for more than 100 frames
// in a row somewhere: each begins with a sync word and the next one lies where its length field says.
// Sync words scattered through sample data, as modules hold them, make no such run.
bool mayBeAdts(Bytes bytes) {
    if (adtsSync(bytes, 0)) {
        return true;
    }
    constexpr int kLongRun = 101;
    const std::size_t end = bytes.size() < 7 ? 0 : bytes.size() - 7;
    for (std::size_t start = 0; start < end; ++start) {
        // Only a byte FF starts a frame, and the C library finds the next one many bytes at a time.
        const void* next = std::memchr(bytes.data() + start, 0xff, end - start);
        if (next == nullptr) {
            return false;
        }
        start = static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - bytes.data());
        int frames = 0;
        for (std::size_t offset = start; offset < end && frames < kLongRun && adtsSync(bytes, offset); ++frames) {
            const auto length = static_cast<std::size_t>((bigEndian(bytes, offset + 3, 4) >> 13) & 0x1fff);
            if (length < 7) {
                break;
            }
            offset += std::min(length, end - offset);
        }
        if (frames >= kLongRun) {
            return true;
        }
    }
    return false;
}

bool isMovBox(std::uint64_t tag) {
    constexpr std::array<std::string_view, 14> kBoxes = {
        "moov", "mdat", "pnot", "udta", "ftyp", "ediw", "wide",
        "free", "junk", "pict", "skip", "uuid", "prfl", "\x82\x82\x7f\x7d"};
    return std::any_of(kBoxes.begin(), kBoxes.end(), [&](std::string_view box) {
        return tag == bigEndian({reinterpret_cast<const std::uint8_t*>(box.data()), box.size()}, 0, 4);
    });
}

// Walks the boxes the way the MP4 probe does (a size too small for a box moves on by four bytes)
// and answers whether any of the box names it counts turns up.
bool mayBeMov(Bytes bytes) {
    const std::uint64_t size = bytes.size();
    std::int64_t offset = 0;
    while (static_cast<std::uint64_t>(offset) + 8 <= size) {
        const auto at64 = static_cast<std::size_t>(offset);
        std::int64_t boxSize = static_cast<std::int64_t>(bigEndian(bytes, at64, 4));
        std::int64_t smallest = 8;
        if (boxSize == 1 && static_cast<std::uint64_t>(offset) + 16 <= size) {
            boxSize = static_cast<std::int64_t>(bigEndian(bytes, at64 + 8, 8));
            smallest = 16;
        } else if (boxSize == 0) {
            boxSize = static_cast<std::int64_t>(size) - offset;
        }
        if (boxSize < smallest) {
            offset += 4;
            continue;
        }
        if (isMovBox(bigEndian(bytes, at64 + 4, 4))) {
            return true;
        }
        if (boxSize > std::numeric_limits<std::int64_t>::max() - offset) {
            return false;
        }
        offset += boxSize;
    }
    return false;
}

bool hasSignature(Bytes bytes) {
    return std::any_of(kMagics.begin(), kMagics.end(),
                       [&](std::string_view magic) { return startsWith(bytes, magic); }) ||
           mayBeAdts(bytes) || mayBeMov(bytes);
}

// The extensions FFmpeg lists for the accepted demuxers.
const std::vector<std::string>& acceptedExtensions() {
    static const std::vector<std::string> extensions = [] {
        std::vector<std::string> found;
        void* state = nullptr;
        while (const AVInputFormat* format = av_demuxer_iterate(&state)) {
            if (format->extensions != nullptr &&
                std::find(kContainers.begin(), kContainers.end(), format->name) != kContainers.end()) {
                found.emplace_back(format->extensions);
            }
        }
        return found;
    }();
    return extensions;
}

// The length of an ID3v2 tag at the start, as FFmpeg's probe reads it; 0 when there is none.
std::uint64_t id3v2Length(Bytes bytes) {
    if (bytes.size() <= 10 || !startsWith(bytes, "ID3") || bytes[3] == 0xff || bytes[4] == 0xff ||
        ((bytes[6] | bytes[7] | bytes[8] | bytes[9]) & 0x80) != 0) {
        return 0;
    }
    std::uint64_t length = 10;
    for (int i = 6; i < 10; ++i) {
        length += static_cast<std::uint64_t>(bytes[static_cast<std::size_t>(i)]) << (7 * (9 - i));
    }
    return (bytes[5] & 0x10) != 0 ? length + 10 : length;
}

} // namespace

bool mayBeAccepted(Bytes head, std::string_view fileName) {
    const std::uint64_t tag = id3v2Length(head);
    if (tag == 0) {
        return hasSignature(head);
    }
    if (head.size() > tag + 16) {
        return hasSignature(head.subspan(static_cast<std::size_t>(tag)));
    }
    // A tag that reaches past the probed bytes caps every score below 50, unless it is longer than
    // FFmpeg would ever read: then the name's extension alone scores 50.
    constexpr std::uint64_t kLongestProbe = 1 << 20;
    if (tag < kLongestProbe) {
        return false;
    }
    // Without FFmpeg its extension lists are unknown: the name may count.
    if (!loadLibrary()) {
        return true;
    }
    const std::string name(fileName);
    return hasSignature(head) ||
           std::any_of(acceptedExtensions().begin(), acceptedExtensions().end(),
                       [&](const std::string& list) { return av_match_ext(name.c_str(), list.c_str()) != 0; });
}

} // namespace qz::ffmpeg
