#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qz {

// One row of the tracks table. Folders are relative to the library root with '/' separators.
struct LibraryTrack {
    std::string ref;
    std::string file;
    std::string entry; // member path inside the archive; empty for a plain file
    std::string name;
    std::string folder;
    std::string backend;
    std::string format;
    std::string player;
    std::string platform;
    std::string title;
    std::string author;
    std::int32_t subsongs = 1;
    std::int32_t startSubsong = 0;
    std::optional<double> duration;
};

} // namespace qz
