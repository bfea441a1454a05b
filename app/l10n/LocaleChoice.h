#pragma once

#include "l10n/AppLocale.h"
#include "l10n/AppLocalizations.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

// The interface languages, in the order the settings list them after the automatic entry.
extern const QStringList supportedLanguages;

// The system's preferred locales, most preferred first. Replaceable; resolveLocale calls it every time.
extern std::function<QList<AppLocale>()> systemLocales;

// The default systemLocales: gettext's order, LANGUAGE's list unless the messages locale is "C",
// otherwise that locale (LC_ALL, LC_MESSAGES, LANG).
QList<AppLocale> environmentLocales();

// The locale the interface speaks for the language setting: the setting when it is a supported code
// exactly, otherwise the first system locale whose language is supported, otherwise English.
AppLocale resolveLocale(const QString& language);

// A new catalogue for the locale's language; region and script play no part. Throws
// std::invalid_argument for a language without a catalogue.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const AppLocale& locale);

// A supported language's name for itself ("Deutsch", "日本語"), whatever the interface speaks.
QString languageName(const QString& code);
