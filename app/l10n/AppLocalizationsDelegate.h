#pragma once

#include "l10n/AppLocale.h"
#include "l10n/AppLocalizations.h"

#include <memory>

// Hands the root view the catalogue of the locale it shows; the root view provides it to every view
// below it (provideAppLocalizations). Runs on the UI thread.
class AppLocalizationsDelegate {
public:
    // Whether the locale's language has a catalogue.
    bool isSupported(const AppLocale& locale) const;
    // The locale's catalogue, complete when returned. Only for supported locales.
    std::shared_ptr<const AppLocalizations> load(const AppLocale& locale) const;
    // A loaded catalogue stays in use until the locale changes.
    bool shouldReload(const AppLocalizationsDelegate& previous) const;
};
