#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace qz::ffmpeg {

// The FFmpeg demuxers whose files the FFmpeg backend takes, compared whole with the probed name.
inline constexpr std::array<std::string_view, 14> kContainers = {
    "mov,mp4,m4a,3gp,3g2,mj2",
    "ogg",
    "aiff",
    "matroska,webm",
    "asf",
    "ape",
    "wv",
    "tta",
    "mpc",
    "mpc8",
    "tak",
    "caf",
    "au",
    "aac",
};

// False only when FFmpeg's probe of these first bytes (at most 256 KiB) and this file name cannot
// name one of kContainers with a score of 50 or more: no container's own signature at the start or
// past an ID3v2 tag, and no extension that a tag too long to look past would let count. Cheap next
// to FFmpeg's probe, which runs every demuxer it has. Any thread.
bool mayBeAccepted(std::span<const std::uint8_t> head, std::string_view fileName);

} // namespace qz::ffmpeg
