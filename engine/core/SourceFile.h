#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// One input file loaded whole into memory, with every layer of Amiga or Atari packing removed.
// Owned by the caller of probe, describe and open for that call only: decoders copy what they keep.
struct SourceFile {
    std::filesystem::path path;
    std::vector<std::uint8_t> data;
    std::vector<std::string> packers; // outermost first; empty when the bytes are the file as stored
};

// The most the engine unpacks of one file, from an archive entry or from a layer of packing.
inline constexpr std::uint64_t kMaxUnpackedSize = 268435456;

// Reads the file and removes up to four layers of packing; a layer that states it unpacks to more
// than 256 MiB stays packed. Throws std::runtime_error ("impossibile aprire ...", "errore di lettura
// su ...") when the file cannot be read; never because of packing. Keeps no state; any thread.
SourceFile loadSourceFile(const std::filesystem::path& path);

// The companion file `name` (a single file name taken from a song) in `folder`: the exact name
// when it is a regular file there, else the first regular file whose name matches ignoring ASCII
// case, else the empty path. A name that is not one plain file-name element is never looked up,
// so a song cannot reach outside its folder. Throws nothing; any thread.
std::filesystem::path findIgnoringCase(const std::filesystem::path& folder, std::string_view name);

} // namespace qz
