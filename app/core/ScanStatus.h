#pragma once

#include <QString>

#include <optional>

// The progress of the library's folder scan. The default value is the one before any read.
struct ScanStatus {
    bool running = false;
    // Still walking the folder tree.
    bool counting = false;
    // Files found, handled, read again because new or changed, and tracks written.
    int total = 0;
    int checked = 0;
    int changed = 0;
    int tracks = 0;
    // The message of the last scan's failure.
    std::optional<QString> error;
};
