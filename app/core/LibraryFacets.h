#pragma once

#include "LibraryFacet.h"

#include <nlohmann/json_fwd.hpp>

#include <vector>

// The platforms and formats among the tracks a query matches, in the library's order.
struct LibraryFacets {
    std::vector<LibraryFacet> platforms;
    std::vector<LibraryFacet> formats;

    static LibraryFacets fromJson(const nlohmann::json& value);
};
