/*
 * Picks the interface language and creates its catalogue. resolveLocale checks the setting and
 * then the locales from systemLocales against supportedLanguages, and lookupAppLocalizations finds
 * the matching factory in the catalogues table. A language must be in both lists: one missing from
 * the table would resolve and then throw on lookup.
 */
#include "l10n/LocaleChoice.h"

#include "l10n/AppLocalizationsDe.h"
#include "l10n/AppLocalizationsEn.h"
#include "l10n/AppLocalizationsEs.h"
#include "l10n/AppLocalizationsFr.h"
#include "l10n/AppLocalizationsIt.h"
#include "l10n/AppLocalizationsJa.h"
#include "l10n/AppLocalizationsPt.h"
#include "l10n/AppLocalizationsZh.h"

#include <QByteArray>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

template <class Catalogue> std::unique_ptr<AppLocalizations> make() {
    return std::make_unique<Catalogue>();
}

const std::pair<QStringView, std::unique_ptr<AppLocalizations> (*)()> catalogues[] = {
    {u"de", make<AppLocalizationsDe>}, {u"en", make<AppLocalizationsEn>}, {u"es", make<AppLocalizationsEs>},
    {u"fr", make<AppLocalizationsFr>}, {u"it", make<AppLocalizationsIt>}, {u"ja", make<AppLocalizationsJa>},
    {u"pt", make<AppLocalizationsPt>}, {u"zh", make<AppLocalizationsZh>},
};

} // namespace

const QStringList supportedLanguages = {u"it"_s, u"en"_s, u"es"_s, u"fr"_s, u"de"_s, u"pt"_s, u"ja"_s, u"zh"_s};

std::function<QList<AppLocale>()> systemLocales = environmentLocales;

QList<AppLocale> environmentLocales() {
    QByteArray messages;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // An empty variable counts as unset, so the search moves on to the next.
        messages = qgetenv(name);
        if (!messages.isEmpty())
            break;
    }
    const auto untranslated = [](const QByteArray& tag) {
        // The "C." prefix covers forms such as "C.UTF-8".
        return tag.isEmpty() || tag == "C" || tag == "POSIX" || tag.startsWith("C.");
    };
    QList<AppLocale> locales;
    if (untranslated(messages))
        return locales;
    // "de:C:fr" gives de and fr. An unset LANGUAGE splits into one empty tag, which is dropped,
    // and the messages locale is used below.
    for (const auto& tag : qgetenv("LANGUAGE").split(':')) {
        if (!untranslated(tag))
            locales.append(AppLocale::fromTag(QString::fromLocal8Bit(tag)));
    }
    if (locales.isEmpty())
        locales.append(AppLocale::fromTag(QString::fromLocal8Bit(messages)));
    return locales;
}

AppLocale resolveLocale(const QString& language) {
    if (supportedLanguages.contains(language))
        return AppLocale{language};
    for (const auto& locale : systemLocales()) {
        if (supportedLanguages.contains(locale.language))
            return AppLocale{locale.language};
    }
    return AppLocale{u"en"_s};
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const AppLocale& locale) {
    // Here make is the row's function pointer, hiding the template of that name.
    for (const auto& [code, make] : catalogues) {
        if (locale.language == code)
            return make();
    }
    throw std::invalid_argument("no text catalogue exists for the locale \"" + locale.language.toStdString() + "\"");
}

QString languageName(const QString& code) {
    // Creates a catalogue just to read one text, and throws for an unsupported code.
    return lookupAppLocalizations(AppLocale{code})->languageName();
}
