#pragma once

#include "l10n/AppLocalizations.h"

#include <QString>

#include <optional>

class PlayerController;

// What the export dialog of either skin shows for the controller's export now: the choices before it,
// its progress while it runs, how it ended afterwards.
struct ExportDialogContent {
    enum class Stage { choosing, running, ended };

    Stage stage = Stage::choosing;
    bool canExportMp3 = false;
    // Vividtone is heard: its amount is above 0 and the comparison does not play the untouched sound.
    bool vividtoneHeard = false;
    bool channelsChanged = false;
    QString vividtoneLabel;
    QString progress;
    std::optional<double> fraction;
    QString outcome;
    // Neither failed nor cancelled.
    bool finished = false;

    static ExportDialogContent of(const AppLocalizations& texts, const PlayerController& controller);
};
