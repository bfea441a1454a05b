#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

// A named playlist of the library.
struct PlaylistInfo {
    std::int64_t id = 0;
    QString name;
    // Number of entries.
    int count = 0;

    static PlaylistInfo fromJson(const nlohmann::json& value);
};
