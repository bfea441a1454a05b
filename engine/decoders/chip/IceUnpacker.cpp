#include "decoders/chip/IceUnpacker.h"

#include <cstring>

namespace qz {
namespace {

constexpr std::size_t kHeader = 12;

struct Cut {};

// The stream is read from its end towards the header. Bits come MSB first out of a byte holding a
// marker bit below them: the lowest set bit of the last byte, and an implied one after each byte
// loaded later.
class BackwardBits {
public:
    BackwardBits(const std::vector<std::uint8_t>& data, std::size_t end) : data_(data), pos_(end) { bits_ = byte(); }

    std::uint8_t byte() {
        if (pos_ <= kHeader) {
            throw Cut{};
        }
        return data_[--pos_];
    }

    std::uint32_t bit() {
        std::uint32_t out = bits_ >> 7;
        bits_ = static_cast<std::uint8_t>(bits_ << 1);
        if (bits_ == 0) {
            const std::uint8_t next = byte();
            out = next >> 7;
            bits_ = static_cast<std::uint8_t>(next << 1 | 1);
        }
        return out;
    }

    std::uint32_t bits(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            value = value << 1 | bit();
        }
        return value;
    }

    // Fields of growing width, each all-ones value meaning "more": the sum of what was read.
    template <std::size_t N> std::uint32_t cascade(const int (&widths)[N]) {
        std::uint32_t total = 0;
        for (std::size_t i = 0; i < N; ++i) {
            const std::uint32_t field = bits(widths[i]);
            total += field;
            if (i + 1 == N || field != (1u << widths[i]) - 1) {
                break;
            }
        }
        return total;
    }

    bool atHeader() const { return pos_ == kHeader; }

private:
    const std::vector<std::uint8_t>& data_;
    std::size_t pos_;
    std::uint8_t bits_ = 0;
};

std::uint32_t be32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

} // namespace

bool isIcePacked(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= kHeader && std::memcmp(bytes.data(), "ICE!", 4) == 0;
}

std::optional<std::vector<std::uint8_t>> unpackIce(const std::vector<std::uint8_t>& packed, std::uint32_t limit) {
    if (!isIcePacked(packed)) {
        return std::nullopt;
    }
    const std::uint32_t packedSize = be32(packed, 4);
    const std::uint32_t rawSize = be32(packed, 8);
    if (packedSize <= kHeader || packedSize > packed.size() || rawSize == 0 || rawSize > limit) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out(rawSize);
    std::size_t at = rawSize; // the output is written backwards too
    try {
        BackwardBits in(packed, packedSize);
        for (;;) {
            if (in.bit() != 0) {
                const std::uint32_t run = in.cascade({1, 2, 2, 3, 8, 15}) + 1;
                if (run > at) {
                    return std::nullopt;
                }
                for (std::uint32_t i = 0; i < run; ++i) {
                    out[--at] = in.byte();
                }
            }
            if (at == 0) {
                break;
            }
            // Length: a unary class 0 to 4, then that class's extra bits.
            std::uint32_t lengthClass = 0;
            while (lengthClass < 3 && in.bit() != 0) {
                ++lengthClass;
            }
            if (lengthClass == 3) {
                lengthClass += in.bit();
            }
            constexpr std::uint32_t kLengthBase[5] = {0, 1, 2, 4, 8};
            constexpr int kLengthBits[5] = {0, 0, 1, 2, 10};
            const std::uint32_t length = kLengthBase[lengthClass] + in.bits(kLengthBits[lengthClass]) + 2;
            std::uint32_t distance = 0;
            if (length == 2) {
                distance = (in.bit() != 0 ? in.bits(9) + 0x40 : in.bits(6)) + 1;
            } else {
                // Distance class: 0 reads as class 1 and 1 as class 0; class 2 stays.
                std::uint32_t distanceClass = in.bit() == 0 ? 1 : in.bit() == 0 ? 0 : 2;
                constexpr std::uint32_t kDistanceBase[3] = {0, 32, 288};
                constexpr int kDistanceBits[3] = {5, 8, 12};
                distance = kDistanceBase[distanceClass] + in.bits(kDistanceBits[distanceClass]);
                distance = distance != 0 ? distance + length - 1 : 1;
            }
            if (length > at || at + distance > rawSize) {
                return std::nullopt;
            }
            for (std::uint32_t i = 0; i < length; ++i) {
                --at;
                out[at] = out[at + distance];
            }
        }
        if (in.bit() != 0 || !in.atHeader()) {
            return std::nullopt; // picture mode, or bytes left over
        }
    } catch (const Cut&) {
        return std::nullopt;
    }
    return out;
}

} // namespace qz
