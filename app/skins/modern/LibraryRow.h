#pragma once

#include "core/Track.h"

#include <QColor>
#include <QString>

namespace modern {

// One row of the library page as it is drawn: a folder, a track, one subsong of an expanded track,
// or the note of the tracks not loaded yet.
struct LibraryRow {
    enum class Kind { folder, track, subsong, more };

    Kind kind = Kind::track;
    QString title;
    QString subLine;
    // The duration, "" when unknown.
    QString duration;
    // The track plays (or, for a subsong row, that subsong).
    bool playing = false;
    // The track's platform colour; a folder row: whether it is an archive.
    QColor mark;
    bool archive = false;
    // The track's subsong pill, "" for none.
    QString pill;
    bool expanded = false;
    // What the row's buttons act on: the folder's name, or the whole file or the subsong.
    QString folder;
    Track track;

    bool operator==(const LibraryRow& other) const {
        return kind == other.kind && title == other.title && subLine == other.subLine && duration == other.duration &&
               playing == other.playing && mark == other.mark && archive == other.archive && pill == other.pill &&
               expanded == other.expanded && folder == other.folder && track.ref == other.track.ref &&
               track.subsong == other.track.subsong;
    }
};

} // namespace modern
