#pragma once

#include "core/Decoder.h"
#include "support/Fixtures.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace qz::test {

inline SourceFile sourceOf(const std::filesystem::path& path) {
    return {path, readBytes(path), {}};
}

inline SourceFile sourceOf(const std::filesystem::path& path, std::vector<std::uint8_t> data) {
    return {path, std::move(data), {}};
}

// Renders in blocks until the decoder reports the end or limit frames have come out.
inline std::vector<float> renderFrames(Decoder& decoder, std::uint64_t limit, std::uint64_t block = 1024) {
    std::vector<float> out;
    std::vector<float> buffer(block * 2);
    while (out.size() / 2 < limit) {
        const std::uint64_t want = std::min<std::uint64_t>(block, limit - out.size() / 2);
        const std::uint64_t got = decoder.render(buffer.data(), want);
        if (got == 0) {
            break;
        }
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got * 2));
    }
    return out;
}

inline double peak(const std::vector<float>& samples) {
    double result = 0;
    for (float sample : samples) {
        result = std::max(result, static_cast<double>(std::fabs(sample)));
    }
    return result;
}

} // namespace qz::test
