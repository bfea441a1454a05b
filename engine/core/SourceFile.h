#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qz {

// One input file loaded whole into memory, with every layer of Amiga or Atari packing removed.
// Owned by the caller of probe, describe and open for that call only: decoders copy what they keep.
struct SourceFile {
    std::filesystem::path path;
    std::vector<std::uint8_t> data;
    std::vector<std::string> packers; // outermost first; empty when the bytes are the file as stored
};

} // namespace qz
