#pragma once

#include <QDate>
#include <QString>

// Numbers, plural forms and dates the way the catalogue writes them in its locales, through ICU: Qt's
// own locale data groups Spanish numbers and writes long dates unlike the catalogue does. `locale` is
// a catalogue's localeName. Safe to call from any thread.

// An integer with the locale's digit grouping and no decimals: "1,234", "1.234", "1 234".
QString formatInteger(const QString& locale, qint64 n);

// A value with digit grouping and exactly one decimal, halves rounded up: "1.5", "1,5".
QString formatOneDecimal(const QString& locale, double value);

// Year, month name and day in the locale's own order: "December 15, 2026", "15. Dezember 2026".
QString formatLongDate(const QString& locale, QDate date);

// Whether the count n takes a text's "one" form: always for 1, otherwise when the locale's plural
// rule puts n in its "one" category (French and Portuguese do so for 0). Every other category,
// "many" included, takes the "other" form.
bool takesOneForm(const QString& locale, qint64 n);
