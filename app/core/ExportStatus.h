#pragma once

#include <QString>

#include <optional>

// The export's progress as the engine reports it.
struct ExportStatus {
    bool running = false;
    bool failed = false;
    bool cancelled = false;
    // Seconds rendered so far.
    double position = 0.0;
    std::optional<double> duration;
    // The engine's message when the export failed, "esportazione annullata" after a cancel, else
    // empty.
    QString error;
};
