#pragma once

#include "l10n/AppLocalizations.h"

#include <QString>

#include <optional>

class Updates;

namespace retro {

// The mascot's line about a found update: the download's progress while it runs, else where to
// install it from; none while no update is known.
std::optional<QString> updateHint(const AppLocalizations& texts, const Updates* updates);

} // namespace retro
