#pragma once

#include "core/PlaylistImport.h"

#include <vector>

// What adding paths did.
struct AddedFiles {
    // Entries newly put into the queue.
    int added = 0;
    // Tracks found in the paths, before entries already queued were dropped.
    int found = 0;
    // One per M3U file imported as a playlist.
    std::vector<PlaylistImport> imports;
};
