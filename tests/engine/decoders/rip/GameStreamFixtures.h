#pragma once

#include "FfmpegFixtures.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Game streams for the tests: made by FFmpeg's own muxers where it has one, otherwise a header
// written here in front of samples, as each container lays them out.
namespace qz::test::game {

using Bytes = std::vector<std::uint8_t>;

inline void put(Bytes& bytes, std::size_t at, std::string_view text) {
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

inline void put16(Bytes& bytes, std::size_t at, std::uint32_t value, bool big) {
    bytes[at + (big ? 0 : 1)] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + (big ? 1 : 0)] = static_cast<std::uint8_t>(value);
}

inline void put32(Bytes& bytes, std::size_t at, std::uint32_t value, bool big) {
    put16(bytes, at + (big ? 0 : 2), value >> 16, big);
    put16(bytes, at + (big ? 2 : 0), value & 0xFFFF, big);
}

inline void be32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    put32(bytes, at, value, true);
}

inline void le32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    put32(bytes, at, value, false);
}

// A rising tone, so that no stretch of it repeats another: sample i of channel c, 16 bits.
inline std::int16_t chirp(std::size_t i, int channel, int rate) {
    const double t = static_cast<double>(i) / rate;
    return static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * M_PI * (200 + 150 * t + 90 * channel) * t)));
}

// `frames` samples of `channels` channels, 16 bits: interleaved, or in runs of `run` bytes per
// channel (one run of each channel after the other).
inline Bytes pcm16(std::size_t frames, int channels, int rate, bool big, std::size_t run = 0) {
    Bytes out(frames * channels * 2);
    const std::size_t perRun = run / 2;
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            std::size_t at = (i * channels + c) * 2;
            if (run != 0) {
                const std::size_t block = i / perRun;
                const std::size_t blockStart = block * perRun * channels * 2;
                const std::size_t inBlock = std::min(perRun, frames - block * perRun);
                at = blockStart + c * inBlock * 2 + (i % perRun) * 2;
            }
            put16(out, at, static_cast<std::uint16_t>(chirp(i, c, rate)), big);
        }
    }
    return out;
}

// PlayStation ADPCM: 16-byte frames of 28 samples, a square wave of a quarter of full scale.
inline Bytes psxFrames(std::size_t count) {
    Bytes out(count * 16, 0);
    for (std::size_t f = 0; f < count; ++f) {
        out[f * 16] = 0x02; // shift 2, no prediction
        std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(f * 16 + 2), 14, f % 2 == 0 ? 0x77 : 0x99);
    }
    return out;
}

inline Bytes joined(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// GameCube DSP ADPCM without prediction: 8-byte frames of 14 samples, a square wave.
inline Bytes dspFrames(std::size_t count) {
    Bytes out(count * 8, 0);
    for (std::size_t f = 0; f < count; ++f) {
        out[f * 8] = 0x0A; // first coefficient pair (all zero here), scale 2^10
        std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(f * 8 + 1), 7, f % 4 < 2 ? 0x66 : 0xAA);
    }
    return out;
}

// One of Nintendo's blocked stream formats with DSP ADPCM: BRSTM (Wii), BFSTM (Wii U, big endian)
// or BCSTM (3DS, little endian). `frames` is a whole number of 14336-sample blocks.
enum class Nintendo { Brstm, Bfstm, Bcstm };

inline Bytes nintendoStream(Nintendo kind, std::size_t frames, int rate, std::optional<std::uint32_t> loopStart) {
    const bool big = kind != Nintendo::Bcstm;
    const bool cafe = kind != Nintendo::Brstm;
    constexpr int channels = 2;
    constexpr std::uint32_t blockBytes = 0x2000;
    constexpr std::uint32_t blockFrames = blockBytes / 8 * 14;
    const std::uint32_t blocks = static_cast<std::uint32_t>(frames / blockFrames);
    const std::size_t info = 0x40;
    const std::size_t history = 0x140;
    const std::size_t chunk = history + 8 + blocks * channels * 4;
    const std::size_t data = chunk + 0x20; // where the demuxer starts reading samples
    Bytes out(data, 0);
    put(out, 0, kind == Nintendo::Brstm ? "RSTM" : kind == Nintendo::Bfstm ? "FSTM" : "CSTM");
    put16(out, 4, 0xFEFF, big);
    if (!cafe) {
        put16(out, 6, 0x0100, true);
        put16(out, 12, 0x40, true);
        put16(out, 14, 3, true);
        put32(out, 16, info, true);
        put32(out, 20, 0x100, true);
    } else {
        put16(out, 6, 0x40, big);
        put32(out, 8, 0x00030000, big);
        put16(out, 16, 3, big);
        const std::pair<std::uint32_t, std::uint32_t> sections[] = {{0x4000, info}, {0x4001, history}, {0x4002, chunk}};
        for (std::size_t i = 0; i < 3; ++i) {
            put16(out, 20 + 12 * i, sections[i].first, big);
            put32(out, 24 + 12 * i, sections[i].second, big);
        }
    }
    put(out, info, cafe ? "INFO" : "HEAD");
    put32(out, info + 4, 0x100, big);
    // The stream record at 0x28 into the chunk; the channels' coefficients (all zero) further on,
    // reached through two more offsets.
    put32(out, info + 12, 0x20, big);
    put32(out, info + 28, 0x50, big);
    put32(out, info + 0x60, cafe ? 0x10 : 0x58, big);
    std::size_t at = info + 8 + 0x20;
    out[at] = 2;
    out[at + 1] = loopStart ? 1 : 0;
    out[at + 2] = channels;
    if (cafe) {
        put32(out, at + 4, rate, big);
    } else {
        put16(out, at + 4, rate, big);
    }
    put32(out, at + 8, loopStart.value_or(0), big);
    put32(out, at + 12, static_cast<std::uint32_t>(frames), big);
    at += 16;
    if (!cafe) {
        put32(out, at, data, big);
        at += 4;
    }
    for (std::uint32_t value : {blocks, blockBytes, blockFrames, blockBytes, blockFrames, blockBytes}) {
        put32(out, at, value, big);
        at += 4;
    }
    // Each block's decoder history, all zero, then the samples.
    put(out, history, cafe ? "SEEK" : "ADPC");
    put32(out, history + 4, static_cast<std::uint32_t>(chunk - history), big);
    put(out, chunk, "DATA");
    put32(out, chunk + 4, static_cast<std::uint32_t>(0x20 + blocks * channels * blockBytes), big);
    return joined(out, dspFrames(frames / 14 * channels));
}

inline Bytes genh(std::size_t frames, int rate, std::optional<std::uint32_t> loopStart) {
    constexpr int channels = 2;
    constexpr std::uint32_t interleave = 0x1000;
    Bytes out(0x80, 0);
    put(out, 0, "GENH");
    le32(out, 4, channels);
    le32(out, 8, interleave);
    le32(out, 12, rate);
    le32(out, 16, loopStart.value_or(0xFFFFFFFF));
    le32(out, 20, static_cast<std::uint32_t>(frames));
    le32(out, 24, 4); // 16-bit little-endian PCM
    le32(out, 28, 0x80);
    le32(out, 32, 0x80);
    return joined(out, pcm16(frames, channels, rate, false, interleave));
}

// CRI HCA: blocks of 1024 samples whose coefficients are noise; `loop` is (first block, last block).
inline Bytes hca(std::uint32_t blocks, int rate, std::optional<std::pair<std::uint32_t, std::uint32_t>> loop,
                 std::uint16_t cipher = 0) {
    constexpr std::uint32_t blockSize = 0x100;
    Bytes out(0x60, 0);
    put(out, 0, std::string_view("HCA\0", 4));
    put16(out, 4, 0x0200, true);
    put16(out, 6, 0x60, true);
    put(out, 8, std::string_view("fmt\0", 4));
    out[12] = 2;
    put16(out, 13, static_cast<std::uint32_t>(rate) >> 8, true);
    out[15] = static_cast<std::uint8_t>(rate);
    be32(out, 16, blocks);
    put(out, 24, "comp");
    put16(out, 28, blockSize, true);
    const std::uint8_t comp[] = {1, 15, 1, 0, 128, 128, 0, 0};
    std::copy(std::begin(comp), std::end(comp), out.begin() + 30);
    std::size_t at = 40;
    if (loop) {
        put(out, at, "loop");
        be32(out, at + 4, loop->first);
        be32(out, at + 8, loop->second);
        at += 16;
    }
    put(out, at, "ciph");
    put16(out, at + 4, cipher, true);
    put(out, at + 6, std::string_view("pad\0", 4));
    std::uint32_t state = 12345;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        out.push_back(0xFF);
        out.push_back(0xFF);
        for (std::uint32_t i = 2; i < blockSize; ++i) {
            state = state * 1103515245 + 12345;
            out.push_back(static_cast<std::uint8_t>(state >> 16));
        }
    }
    return out;
}

// Square Enix SCD with one 16-bit big-endian track per entry of `tracks` (frames of each).
inline Bytes scd(const std::vector<std::size_t>& tracks, int rate) {
    constexpr int channels = 2;
    Bytes out(0x60, 0);
    put(out, 0, "SEDBSSCF");
    be32(out, 8, 3);
    put16(out, 14, 0x30, true);
    put16(out, 0x32, static_cast<std::uint32_t>(tracks.size()), true); // tables 0 and 2 stay empty
    be32(out, 0x38, 0x60);
    be32(out, 0x3C, 0x60);
    be32(out, 0x40, 0x60);
    out.resize(0x60 + 4 * tracks.size());
    std::size_t at = out.size();
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        be32(out, 0x60 + 4 * t, static_cast<std::uint32_t>(at));
        Bytes entry(0x20, 0);
        be32(entry, 0, static_cast<std::uint32_t>(tracks[t] * channels * 2));
        be32(entry, 4, channels);
        be32(entry, 8, rate);
        out = joined(joined(out, entry), pcm16(tracks[t], channels, rate + static_cast<int>(t) * 1000, true));
        at = out.size();
    }
    return out;
}

// Pro Pinball's sound bank: mono tracks of 4-bit ADPCM noise, one stream each.
inline Bytes ppBank(const std::vector<std::size_t>& trackBytes) {
    Bytes out(20, 0);
    le32(out, 4, 22050);
    le32(out, 8, 1);
    le32(out, 12, static_cast<std::uint32_t>(trackBytes.size()));
    std::uint32_t state = 99;
    for (std::size_t t = 0; t < trackBytes.size(); ++t) {
        Bytes track(20, 0);
        le32(track, 0, static_cast<std::uint32_t>(t));
        le32(track, 4, static_cast<std::uint32_t>(trackBytes[t]));
        le32(track, 8, 22050);
        le32(track, 12, 1);
        le32(track, 16, 1);
        for (std::size_t i = 0; i < trackBytes[t]; ++i) {
            state = state * 1103515245 + 12345;
            track.push_back(static_cast<std::uint8_t>(state >> 16));
        }
        out = joined(out, track);
    }
    return out;
}

} // namespace qz::test::game
