#pragma once

#include "l10n/LocaleChoice.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>

// The eight catalogues, and texts shown readably in failure messages.

inline const QStringList allLanguages = {QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("es"),
                                         QStringLiteral("fr"), QStringLiteral("it"), QStringLiteral("ja"),
                                         QStringLiteral("pt"), QStringLiteral("zh")};

inline std::unique_ptr<AppLocalizations> catalogue(const QString& language) {
    return lookupAppLocalizations(AppLocale{language});
}

// Lets GoogleTest show texts in failure messages, invisible characters spelled out.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"';
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0xA0 || c.unicode() == 0x202F)
            *out << "\\u" << std::hex << unsigned(c.unicode()) << std::dec;
        else
            *out << QString(c).toStdString();
    }
    *out << '"';
}
