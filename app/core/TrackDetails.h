#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

// The playing track as the engine describes it.
struct TrackDetails {
    QString file;
    // Amiga packers removed while loading, in order.
    QStringList packers;
    QString backend;
    QString format;
    QString player;
    QString title;
    QString author;
    int subsongCount = 0;
    std::optional<double> duration;
    // Names of the voices that can be muted, in channel order; empty when muting is not offered.
    QStringList channels;

    static TrackDetails fromJson(const nlohmann::json& value);

    QString formatLabel() const { return format.isEmpty() ? player : format; }
    bool operator==(const TrackDetails&) const = default;
};
