#pragma once

#include "core/Decoder.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace qz::test {

using Bytes = std::vector<std::uint8_t>;

inline void putLe16(Bytes& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void putLe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    putLe16(bytes, at, value & 0xFFFF);
    putLe16(bytes, at + 2, value >> 16);
}

inline void putBe16(Bytes& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

// Every field in one line, so that a whole TrackInfo compares at once and a mismatch shows all.
inline std::string describe(const TrackInfo& info) {
    std::ostringstream out;
    out << "backend=" << info.backend << " format=" << info.format << " player=" << info.player
        << " platform=" << info.platform << " title=" << info.title << " author=" << info.author
        << " subsongs=" << info.subsongCount << " current=" << info.currentSubsong << " duration=";
    if (info.duration) {
        out << *info.duration;
    } else {
        out << "none";
    }
    return out.str();
}

inline SourceFile sourceOf(const std::filesystem::path& path) {
    return {path, readBytes(path), {}};
}

inline SourceFile sourceOf(const std::filesystem::path& path, Bytes data) {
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

// The message with which opening fails, or "opened".
inline std::string openFailure(const std::function<std::unique_ptr<Decoder>()>& open) {
    try {
        open();
    } catch (const DecoderError& error) {
        return error.what();
    }
    return "opened";
}

// For a track of `seconds` in all: after a second of play, each seek lands on the frames a straight
// render gives from the target, and a seek past the end ends the track.
inline void expectSeeksMatchTheStraightRender(const std::function<std::unique_ptr<Decoder>()>& open, std::int32_t rate,
                                              double seconds, std::initializer_list<double> targets) {
    const auto straight = open();
    const std::vector<float> whole = renderFrames(*straight, static_cast<std::uint64_t>(4 * seconds * rate));
    ASSERT_EQ(whole.size(), static_cast<std::size_t>(2 * seconds * rate));
    const auto decoder = open();
    renderFrames(*decoder, static_cast<std::uint64_t>(rate));
    for (const double target : targets) {
        decoder->seek(target);
        EXPECT_DOUBLE_EQ(decoder->position(), target);
        const std::vector<float> after = renderFrames(*decoder, 4800);
        const auto from = whole.begin() + static_cast<std::ptrdiff_t>(2 * target * rate);
        EXPECT_TRUE(std::equal(after.begin(), after.end(), from)) << target;
    }
    decoder->seek(seconds + 0.5);
    EXPECT_EQ(renderFrames(*decoder, 10).size(), 0u);
}

inline double peak(const std::vector<float>& samples) {
    double result = 0;
    for (float sample : samples) {
        result = std::max(result, static_cast<double>(std::fabs(sample)));
    }
    return result;
}

// Strength of one pitch in the left channel over the frames [from, to) (Goertzel), relative to full
// scale: a sine of amplitude a gives a / 2.
inline double toneLevel(const std::vector<float>& stereo, double hz, double rate, std::size_t from = 0,
                        std::size_t to = SIZE_MAX) {
    const double w = 2 * std::numbers::pi * hz / rate;
    double s1 = 0;
    double s2 = 0;
    to = std::min(to, stereo.size() / 2);
    for (std::size_t i = from; i < to; ++i) {
        const double s = stereo[i * 2] + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) / static_cast<double>(to - from);
}

} // namespace qz::test
