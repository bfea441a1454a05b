#include "decoders/chip/SndhFile.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace qz {
namespace {

// Tags are looked for this far into the file when "HDNS" does not end them earlier.
constexpr std::size_t kHeaderLimit = 4096;
constexpr double kHighestRate = 20000;

class Reader {
public:
    Reader(const std::vector<std::uint8_t>& bytes, std::size_t end) : bytes_(bytes), end_(end) {}

    bool at(std::size_t pos, std::string_view text) const {
        return pos + text.size() <= end_ && std::memcmp(bytes_.data() + pos, text.data(), text.size()) == 0;
    }
    bool digit(std::size_t pos) const { return pos < end_ && bytes_[pos] >= '0' && bytes_[pos] <= '9'; }

    // A NUL-terminated text; pos moves past its NUL.
    std::string text(std::size_t& pos) const {
        const std::size_t start = pos;
        while (pos < end_ && bytes_[pos] != 0) {
            ++pos;
        }
        std::string value(bytes_.begin() + static_cast<std::ptrdiff_t>(start),
                          bytes_.begin() + static_cast<std::ptrdiff_t>(pos));
        pos = std::min(pos + 1, end_);
        return value;
    }
    // Decimal digits (at most nine); pos moves past them.
    std::uint32_t number(std::size_t& pos) const {
        std::uint32_t value = 0;
        for (int n = 0; n < 9 && digit(pos); ++n, ++pos) {
            value = value * 10 + (bytes_[pos] - '0');
        }
        return value;
    }
    // Big-endian values of width bytes, count of them; missing ones read 0.
    std::vector<std::uint32_t> table(std::size_t& pos, std::int32_t count, int width) const {
        std::vector<std::uint32_t> values;
        for (std::int32_t i = 0; i < count; ++i) {
            std::uint32_t value = 0;
            for (int b = 0; b < width; ++b, ++pos) {
                value = value << 8 | (pos < end_ ? bytes_[pos] : 0u);
            }
            values.push_back(value);
        }
        pos = std::min(pos, end_);
        return values;
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t end_;
};

} // namespace

double SndhFile::duration(std::int32_t subsong) const {
    const auto index = static_cast<std::size_t>(subsong - 1);
    if (subsong >= 1 && index < frames.size() && frames[index] > 0) {
        return frames[index] / rate;
    }
    if (subsong >= 1 && index < seconds.size()) {
        return seconds[index];
    }
    return 0;
}

bool looksLikeSndh(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() > 16 && std::memcmp(bytes.data() + 12, "SNDH", 4) == 0;
}

std::optional<SndhFile> readSndhFile(const std::vector<std::uint8_t>& bytes) {
    if (!looksLikeSndh(bytes)) {
        return std::nullopt;
    }
    SndhFile file;
    file.program = bytes;
    const std::size_t end = std::min(bytes.size(), 16 + kHeaderLimit);
    const Reader r(bytes, end);
    std::size_t pos = 16;
    while (pos + 4 <= end && !r.at(pos, "HDNS")) {
        const std::size_t tag = pos;
        if (r.at(tag, "TITL") || r.at(tag, "COMM") || r.at(tag, "RIPP") || r.at(tag, "CONV") || r.at(tag, "YEAR") ||
            r.at(tag, "FLAG")) {
            pos += 4;
            std::string value = r.text(pos);
            std::string* target = r.at(tag, "TITL")   ? &file.title
                                  : r.at(tag, "COMM") ? &file.composer
                                  : r.at(tag, "RIPP") ? &file.ripper
                                  : r.at(tag, "CONV") ? &file.converter
                                  : r.at(tag, "YEAR") ? &file.year
                                                      : nullptr;
            if (target != nullptr) {
                *target = std::move(value);
            }
        } else if (r.at(tag, "##") && r.digit(tag + 2)) {
            pos += 2;
            file.subsongs = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::min(r.number(pos), 999u)));
        } else if (r.at(tag, "!#SN")) {
            pos += 4 + 2 * static_cast<std::size_t>(file.subsongs); // the offsets of the names that follow
        } else if (r.at(tag, "!#") && r.digit(tag + 2)) {
            pos += 2;
            file.defaultSubsong = static_cast<std::int32_t>(std::min(r.number(pos), 999u));
        } else if ((r.at(tag, "!V") || (r.at(tag, "T") && bytes[tag + 1] >= 'A' && bytes[tag + 1] <= 'D')) &&
                   r.digit(tag + 2)) {
            pos += 2;
            const std::uint32_t rate = r.number(pos);
            if (rate >= 1 && rate <= kHighestRate) {
                file.timer = static_cast<char>(bytes[tag + 1] == 'V' ? 'V' : bytes[tag + 1]);
                file.rate = rate;
            }
        } else if (r.at(tag, "TIME")) {
            pos += 4;
            file.seconds = r.table(pos, file.subsongs, 2);
        } else if (r.at(tag, "FRMS")) {
            pos += 4;
            file.frames = r.table(pos, file.subsongs, 4);
        } else {
            ++pos;
        }
    }
    return file;
}

} // namespace qz
