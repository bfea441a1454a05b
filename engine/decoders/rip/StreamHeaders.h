#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The containers of streamed game audio that FFmpeg demuxes, told apart by their first bytes, and
// what their own headers say about samples and loops, which FFmpeg's demuxers leave out. Pure
// functions of the bytes given; any thread.
namespace qz::vgmstream {

// The FFmpeg demuxer for a game stream whose first bytes are `prefix` and whose file name ends in
// `extension` (lower case, without the dot); empty when it is none of them. Looks at no more than
// the first 2 KiB and allocates nothing.
std::string_view recognise(std::span<const std::uint8_t> prefix, std::string_view extension);

// Sample positions at the stream's rate: the loop plays [start, end).
struct Loop {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

struct StreamHeader {
    std::uint32_t channels = 0;
    std::uint32_t rate = 0;
    std::uint64_t samples = 0; // as FFmpeg decodes them
    std::optional<Loop> loop;
};

// The header of a stream for the demuxer `recognise` named, checked against the data that follows
// it; none for a container whose header is left to FFmpeg. Throws DecoderError with the listener's
// message for a header that cannot be played as it stands (cut short, no channels, an absurd rate,
// a loop outside the data, data shorter than the header says, encryption).
std::optional<StreamHeader> readHeader(std::string_view demuxer, std::span<const std::uint8_t> bytes);

// The sample rates and channel counts accepted from any header, FFmpeg's included.
inline constexpr std::uint32_t kMinRate = 1000;
inline constexpr std::uint32_t kMaxRate = 384000;
inline constexpr std::uint32_t kMaxChannels = 64;

// Throws the DecoderError for a rate or channel count outside those bounds.
void checkRateAndChannels(std::int64_t rate, std::int64_t channels);

} // namespace qz::vgmstream
