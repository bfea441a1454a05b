#pragma once

#include <cstdint>
#include <span>
#include <string>

// Title and artist of ordinary audio files, read from the whole file in memory. The readers never
// fail and never read outside the bytes they are given: a missing, cut or malformed structure ends
// the search with what was found so far. Pure; any thread.
namespace qz {

struct TitleArtist {
    std::string title;
    std::string artist;
};

// Length of a leading ID3v2 tag with header and footer, at most the file's length; 0 without one.
std::uint64_t id3TagSize(std::span<const std::uint8_t> file);

// ID3v2.2, 2.3 and 2.4 text frames; the last TIT2/TT2 and TPE1/TP1 win. ID3v1 is not read.
TitleArtist readId3Tags(std::span<const std::uint8_t> file);

// The Vorbis comment block of a FLAC file, after an ID3v2 tag if there is one.
TitleArtist readFlacTags(std::span<const std::uint8_t> file);

// The comment header (second packet) of an Ogg Vorbis file, also when it spans several pages.
TitleArtist readOggVorbisTags(std::span<const std::uint8_t> file);

// INAM and IART of the LIST/INFO chunk of a RIFF WAVE file; the last of each wins.
TitleArtist readWavTags(std::span<const std::uint8_t> file);

} // namespace qz
