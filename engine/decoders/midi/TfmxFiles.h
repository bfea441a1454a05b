#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// TFMX modules of Amiga games come as a song half and a sample half, either as two files or in a
// single-file container. Pure functions of their arguments; any thread.
namespace qz {

struct TfmxPair {
    std::vector<std::uint8_t> song; // always passes isTfmxSong
    std::vector<std::uint8_t> samples;
    std::int32_t subsong = -1; // -1: the player's default
    std::string title;         // UTF-8, empty when the container names none
    std::string author;
};

// "TFMX" in any case followed by "-SONG", "_SONG ", "song" in any case, or a space; 10 bytes at least.
bool isTfmxSong(std::span<const std::uint8_t> bytes);

// Splits a TFMX-MOD or TFMXPAK container; none for anything else or a container without a song half.
std::optional<TfmxPair> unpackTfmxContainer(std::span<const std::uint8_t> bytes);

// The names under which the companion of the file `name` may lie, the name itself first.
std::vector<std::string> pairedFileNames(std::string_view name);

// Whether the file is the sample half of a two-file TFMX module whose song half lies beside it as
// a regular file: x.sam beside x.tfx or x.TFX, smpl.x beside mdat.x or MDAT.x (the prefix and the
// ".sam" in any case). Such a file is no track of its own. Only status queries; throws nothing
// but memory errors.
bool isSampleHalf(const std::filesystem::path& path);

} // namespace qz
