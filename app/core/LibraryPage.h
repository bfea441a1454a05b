#pragma once

#include "LibraryItem.h"

#include <nlohmann/json_fwd.hpp>

#include <vector>

// One page of a library search.
struct LibraryPage {
    // All matching tracks, not only those on the page.
    int total = 0;
    std::vector<LibraryItem> tracks;

    static LibraryPage fromJson(const nlohmann::json& value);
};
