#pragma once

#include "core/SourceFile.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qz {

// The tags of a PSF-family file and of the libraries it loads, as raw bytes in the file's own
// encoding. The file's tags come before its libraries' and the first value of a name wins.
struct XsfTags {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> length;
    std::optional<std::string> fade;
    std::optional<std::string> volume;
    std::vector<std::pair<std::string, std::string>> others; // lower-case names, in the order first seen
    bool hasLibrary = false;                                 // a _lib or _libN tag was seen: a mini file

    // The value of a tag kept in `others`, looked up by its lower-case name; null when absent.
    const std::string* find(std::string_view name) const;
};

// The numbers of the family's headers and programs: 32 bits, little-endian.
inline std::uint32_t readLe32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Takes each file's decompressed program and reserved area, in loading order: a file's _lib chain
// first, then the file, then its _lib2, _lib3... chains. Returning false fails the whole load.
using XsfSectionLoader = std::function<bool(const std::uint8_t* program, std::uint64_t programSize,
                                            const std::uint8_t* reserved, std::uint64_t reservedSize)>;

// A probe: at least the 16 header bytes, "PSF" and the version byte, and not a library by its
// extension (.psflib, .gsflib...). Reads nothing past the header.
bool isXsf(const SourceFile& source, std::uint8_t version);

// Reads the file and its library chain, checking each program's CRC-32, and hands every section to
// the loader. Libraries are single file names looked up in the file's folder, ignoring case.
// maxProgram is the largest program or reserved area the system can use; a file claiming more, and a
// library file too large to hold no more, is refused. Throws DecoderError with the reason.
// Keeps no state; any thread.
void loadXsf(const SourceFile& source, std::uint8_t version, std::uint64_t maxProgram, const XsfSectionLoader& loader,
             XsfTags& tags);

} // namespace qz
