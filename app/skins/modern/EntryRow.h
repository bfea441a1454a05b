#pragma once

#include "core/Track.h"

#include <QString>

namespace modern {

// One row of the queue or a playlist: its place, the entry, and whether it is the current one.
struct EntryRow {
    int index = 0;
    Track track;
    bool current = false;
    // The entry's location, under its file name.
    QString location;

    bool operator==(const EntryRow& other) const {
        return index == other.index && current == other.current && location == other.location &&
               track.ref == other.track.ref && track.name == other.track.name && track.subsong == other.track.subsong;
    }

    // Unique in a list: the list holds no entry twice.
    static QString key(const Track& track) {
        return track.ref + QLatin1Char('#') +
               (track.subsong ? QString::number(*track.subsong) : QStringLiteral("null"));
    }
};

} // namespace modern
