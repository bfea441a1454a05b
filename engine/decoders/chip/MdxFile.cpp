#include "decoders/chip/MdxFile.h"

#include <algorithm>

namespace qz::mdx {
namespace {

constexpr std::size_t kHeaderWindow = 1024;
constexpr std::size_t kMaxPdxName = 256;

std::size_t be16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::size_t>(bytes[at]) << 8 | bytes[at + 1];
}

std::size_t be32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return be16(bytes, at) << 16 | be16(bytes, at + 2);
}

} // namespace

std::optional<Header> readHeader(std::span<const std::uint8_t> bytes) {
    const std::size_t n = bytes.size();
    if (n < 3) {
        return std::nullopt;
    }
    const std::size_t window = std::min(n, kHeaderWindow);
    std::size_t p = 0;
    while (p + 2 < window && !(bytes[p] == 0x0D && bytes[p + 1] == 0x0A && bytes[p + 2] == 0x1A)) {
        ++p;
    }
    if (p + 2 >= window) {
        return std::nullopt;
    }
    const std::size_t nameStart = p + 3;
    if (nameStart >= n) {
        return std::nullopt;
    }
    const std::size_t searchEnd = std::min(n, nameStart + kMaxPdxName + 1);
    const auto zero = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(nameStart),
                                bytes.begin() + static_cast<std::ptrdiff_t>(searchEnd), 0);
    if (zero == bytes.begin() + static_cast<std::ptrdiff_t>(searchEnd)) {
        return std::nullopt;
    }
    const auto z = static_cast<std::size_t>(zero - bytes.begin());
    const std::size_t body = z + 1;
    if (n < z + 5) {
        return std::nullopt;
    }
    Header header;
    header.title.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(p));
    header.pdxName.assign(bytes.begin() + static_cast<std::ptrdiff_t>(nameStart), zero);
    header.body = body;
    header.voices = body + be16(bytes, body);
    if (header.voices > n) {
        return std::nullopt;
    }
    const std::size_t first = body + be16(bytes, body + 2);
    if (first >= n) {
        return std::nullopt;
    }
    const std::size_t count = bytes[first] == 0xE8 ? 16 : 9;
    if (n < body + 2 + 2 * count) {
        return std::nullopt;
    }
    for (std::size_t t = 0; t < count; ++t) {
        const std::size_t start = body + be16(bytes, body + 2 + 2 * t);
        if (start >= n) {
            return std::nullopt;
        }
        header.tracks.push_back(start);
    }
    return header;
}

Pdx readPdx(std::vector<std::uint8_t> bytes) {
    Pdx pdx;
    pdx.bytes = std::move(bytes);
    const std::span<const std::uint8_t> data(pdx.bytes);
    for (std::size_t i = 0; i < Pdx::kSamples && 8 * i + 8 <= data.size(); ++i) {
        const std::size_t offset = be32(data, 8 * i);
        const std::size_t size = be32(data, 8 * i + 4);
        if (offset < data.size()) {
            pdx.samples[i] = {offset, std::min(size, data.size() - offset)};
        }
    }
    return pdx;
}

} // namespace qz::mdx
