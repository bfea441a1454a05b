#pragma once

#include "core/Track.h"

#include <QRgb>
#include <QString>

#include <optional>

namespace retro {

// One row of the library's table as it is drawn: a folder, a track, one subsong of an expanded track,
// or the note of the tracks not loaded yet.
struct LibraryRow {
    enum class Kind { folder, track, subsong, more };

    Kind kind = Kind::track;
    QString title;
    QString detail;
    QString format;
    std::optional<double> duration;
    // Inverted: the track (or that subsong of it) plays.
    bool selected = false;
    int indent = 0;
    // A folder row: drawn as an archive.
    bool archive = false;
    // A track row: its subsong count (the arrow shows from 2), whether they show, its platform's mark.
    int subsongs = 0;
    bool expanded = false;
    QRgb mark = 0;
    // What the row's buttons act on: the folder's name, or the whole file or the subsong.
    QString folder;
    Track track;

    bool hasArrow() const { return kind == Kind::track && subsongs >= 2; }

    bool operator==(const LibraryRow& other) const {
        return kind == other.kind && title == other.title && detail == other.detail && format == other.format &&
               duration == other.duration && selected == other.selected && indent == other.indent &&
               archive == other.archive && subsongs == other.subsongs && expanded == other.expanded &&
               mark == other.mark && folder == other.folder && track.ref == other.track.ref &&
               track.name == other.track.name && track.subsong == other.track.subsong;
    }
};

} // namespace retro
