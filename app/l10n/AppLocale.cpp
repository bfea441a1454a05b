/*
 * Reduces a locale tag to language, script and region. For "zh_Hant_TW" the separators become
 * dashes, the first part gives "zh", and the loop sorts the others by length into "Hant" and "TW".
 */
#include "l10n/AppLocale.h"

#include <QList>

#include <algorithm>
#include <utility>

namespace {

// Two-letter codes withdrawn from ISO 639 that systems still send.
constexpr std::pair<const char16_t*, const char16_t*> deprecatedCodes[] = {
    {u"iw", u"he"}, {u"in", u"id"}, {u"ji", u"yi"}, {u"jw", u"jv"}, {u"mo", u"ro"},
};

bool allLetters(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isLetter() && c.unicode() < 0x80; });
}

} // namespace

AppLocale AppLocale::fromTag(QStringView tag) {
    // A POSIX name's codeset and modifier say nothing about the language.
    tag = tag.left(tag.indexOf(u'@'));
    // Left with -1 returns the whole view, so a tag without the sign passes unchanged.
    tag = tag.left(tag.indexOf(u'.'));
    const QString dashed = tag.toString().replace(u'_', u'-');
    // The parts are views into dashed, which must live as long as they do.
    const auto subtags = QStringView(dashed).split(u'-');
    AppLocale locale;
    locale.language = subtags.front().toString().toLower();
    for (const auto& [old, current] : deprecatedCodes) {
        if (locale.language == QStringView(old))
            locale.language = QString::fromUtf16(current);
    }
    for (qsizetype i = 1; i < subtags.size(); ++i) {
        const auto subtag = subtags[i];
        // A script counts only before a region; parts that fit neither slot are dropped.
        if (locale.script.isEmpty() && locale.region.isEmpty() && subtag.size() == 4 && allLetters(subtag))
            locale.script = subtag.left(1).toString().toUpper() + subtag.mid(1).toString().toLower();
        else if (locale.region.isEmpty() && (subtag.size() == 2 || subtag.size() == 3))
            locale.region = subtag.toString().toUpper();
    }
    return locale;
}
