#pragma once

#include <QString>
#include <QStringView>

// A locale as the language choice sees it: a language code, and the script and region that a system
// locale may add. The locales the choice makes carry the language alone.
struct AppLocale {
    QString language;    // lower case, deprecated codes replaced by their successors ("iw" is "he")
    QString script = {}; // "Hant", or empty
    QString region = {}; // "BR", "419", or empty

    // Reads "pt-BR", "zh_Hant_TW" or a POSIX locale name such as "de_DE.UTF-8@euro".
    static AppLocale fromTag(QStringView tag);

    bool operator==(const AppLocale&) const = default;
};
