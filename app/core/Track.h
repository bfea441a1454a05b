#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

// An entry of the queue or of a playlist: a file or an archive member, the whole file or one
// subsong.
struct Track {
    QString ref;
    // The file's full path, or the archive's path, " > " and the member's path inside it.
    QString name;
    // 0-based; none plays every subsong in turn.
    std::optional<int> subsong;

    // One item of the engine's collection ("ref", "name").
    static Track fromJson(const nlohmann::json& value);
    // One playlist entry of the library ("ref", "name", "subsong" integer, null or absent).
    static Track fromEntryJson(const nlohmann::json& value);

    bool fromArchive() const;
    QString fileName() const;
    // Where the file lies, for display: its folder's name, or the archive's name and the folders
    // inside it joined by " · ".
    QString place() const;
    bool sameEntry(const Track& other) const;
    bool operator==(const Track&) const = default;
    Track withSubsong(std::optional<int> newSubsong) const;

private:
    QString innerPath() const;
};
