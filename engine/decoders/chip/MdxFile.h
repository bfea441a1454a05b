#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qz::mdx {

// What the header of an MDX song says. Offsets in the body are 16-bit big-endian values counted
// from `body`.
struct Header {
    std::string title;   // raw Shift-JIS bytes
    std::string pdxName; // raw bytes, empty when the song uses no PDX bank
    std::size_t body = 0;
    std::size_t voices = 0;          // where the voice records start
    std::vector<std::size_t> tracks; // where each track starts: 9, or 16 in a PCM8 song
};

// The header when the bytes hold one whose every offset stays inside them; nothing otherwise.
std::optional<Header> readHeader(std::span<const std::uint8_t> bytes);

// A PDX bank: 96 ADPCM samples, each an offset and a size in the bank's bytes.
struct PdxSample {
    std::size_t offset = 0;
    std::size_t size = 0;
};

struct Pdx {
    static constexpr std::size_t kSamples = 96;
    std::vector<std::uint8_t> bytes;
    std::array<PdxSample, kSamples> samples{};
};

// Entries that reach past the end of the bytes are cut at it; a bank too short for its table keeps
// the entries it has.
Pdx readPdx(std::vector<std::uint8_t> bytes);

} // namespace qz::mdx
