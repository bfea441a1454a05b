#pragma once

#include "library/LibraryTrack.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

// Folder is relative to the root, '/'-separated, empty for the root; values are used as given.
struct LibraryQuery {
    std::string text;
    std::vector<std::string> platforms; // empty: no platform condition
    std::vector<std::string> formats;   // empty: no format condition
    std::string folder;
    bool recursive = true;
    std::int32_t offset = 0;
    std::int32_t limit = 200;
};

struct LibraryFacet {
    std::string value;
    std::int32_t count = 0;
};

struct LibrarySearchResult {
    std::int32_t total = 0; // every match, whatever the page
    std::vector<LibraryTrack> tracks;
};

struct LibraryFacetCounts {
    std::vector<LibraryFacet> platforms;
    std::vector<LibraryFacet> formats;
};

} // namespace qz
