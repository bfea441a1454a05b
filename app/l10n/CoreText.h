#pragma once

#include "core/Backend.h"
#include "l10n/AppLocalizations.h"

#include <QString>

#include <exception>

// The engine's fixed Italian texts (its messages, channel names, backend descriptions and two
// platform names) in the catalogue's language. Every text the mapping does not know passes unchanged.

// The text to show for a failure: a CoreException's message, or any other exception's own text.
QString coreMessage(const AppLocalizations& texts, const std::exception& error);
// The same for a failure already in text form.
QString coreMessage(const AppLocalizations& texts, const QString& error);

// An engine channel name such as "Voce 1 · sinistra"; each part between " · " is mapped on its own.
QString channelLabel(const AppLocalizations& texts, const QString& name);

QString backendDescription(const AppLocalizations& texts, const Backend& backend);

QString platformLabel(const AppLocalizations& texts, const QString& id, const QString& name);
