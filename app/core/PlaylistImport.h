#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

// The playlist made from an M3U file.
struct PlaylistImport {
    std::int64_t id = 0;
    QString name;
    // Entries imported.
    int count = 0;
    // Entries skipped: file not found, or a URL.
    int missing = 0;

    static PlaylistImport fromJson(const nlohmann::json& value);
};
