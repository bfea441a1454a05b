#pragma once

#include "core/ExportStatus.h"

#include <QString>

// The export started last; it stays after it ended so that the dialogs can show how, until dismissed.
struct ExportJob {
    QString path;
    ExportStatus status;
    // The track's name as it was when the export began: the export stops playback, and with it the
    // status that told which subsong plays.
    QString name;
};

// The playback an export interrupted, to take up again when the export ends.
struct ExportResume {
    // The queue entry that was playing or paused.
    int index = 0;
    // Playing rather than paused.
    bool playing = false;
    double position = 0.0;
    int subsong = 0;
};
