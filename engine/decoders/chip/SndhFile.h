#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qz {

// An Atari ST SNDH file: a 68000 program that starts with branches to its init, exit and play
// routines (at offsets 0, 4 and 8), then "SNDH" and a header of tags up to "HDNS".
struct SndhFile {
    std::string title; // texts as stored, in the file's own encoding
    std::string composer;
    std::string ripper;
    std::string converter;
    std::string year;
    std::int32_t subsongs = 1;
    std::int32_t defaultSubsong = 1;    // 1-based, as stored (not checked against the count)
    char timer = 'V';                   // 'A' to 'D' for an MFP timer, 'V' for the vertical blank
    double rate = 50;                   // replay calls per second
    std::vector<std::uint32_t> seconds; // per subsong from "TIME", 0 when unknown
    std::vector<std::uint32_t> frames;  // per subsong from "FRMS" (replay calls), 0 when unknown
    std::vector<std::uint8_t> program;  // the whole file

    // Length of subsong 1 to subsongs in seconds; 0 when the file does not give it.
    double duration(std::int32_t subsong) const;
};

// True when the bytes carry "SNDH" at offset 12.
bool looksLikeSndh(const std::vector<std::uint8_t>& bytes);

// The tags of an SNDH file; none when the bytes are not one. Unknown tags are skipped. Keeps no
// state; any thread.
std::optional<SndhFile> readSndhFile(const std::vector<std::uint8_t>& bytes);

} // namespace qz
