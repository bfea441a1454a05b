#pragma once

#include "Track.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

// One track of the media library.
struct LibraryItem {
    QString ref;
    // The file or archive on disk.
    QString file;
    // The member inside the archive; empty for a plain file.
    QString entry;
    QString name;
    // Relative to the library root, '/'-separated.
    QString folder;
    QString format;
    QString player;
    QString platform;
    QString platformName;
    QString title;
    QString author;
    int subsongs = 0;
    int startSubsong = 0;
    std::optional<double> duration;
    // Seconds per subsong; only the single-track query fills it.
    std::vector<std::optional<double>> durations;

    static LibraryItem fromJson(const nlohmann::json& value);

    QString displayTitle() const { return title.isEmpty() ? name : title; }
    QString formatLabel() const { return format.isEmpty() ? player : format; }
    Track toTrack(std::optional<int> subsong = std::nullopt) const;
};
