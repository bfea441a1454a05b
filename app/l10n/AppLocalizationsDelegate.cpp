/*
 * Picks catalogues by locale. Support depends on the language code alone, so "pt" with any region
 * gets the same answer.
 */
#include "l10n/AppLocalizationsDelegate.h"

#include "l10n/LocaleChoice.h"

bool AppLocalizationsDelegate::isSupported(const AppLocale& locale) const {
    return supportedLanguages.contains(locale.language);
}

std::shared_ptr<const AppLocalizations> AppLocalizationsDelegate::load(const AppLocale& locale) const {
    return lookupAppLocalizations(locale);
}

bool AppLocalizationsDelegate::shouldReload(const AppLocalizationsDelegate&) const {
    return false;
}
