#pragma once

#include "l10n/AppLocalizations.h"

#include <QString>

#include <optional>

class Updates;

// What the update dialog of either skin shows for the update state now.
struct UpdateDialogContent {
    QString title;
    QString message;
    bool failed = false;
    // A progress bar shows while checking, downloading or installing.
    bool busy = false;
    // The download's progress; none while checking or installing.
    std::optional<double> fraction;
    // Empty when there are none to show.
    QString notes;
    std::optional<QString> dismiss;
    std::optional<QString> action;

    static UpdateDialogContent of(const AppLocalizations& texts, const Updates& updates);
};
