/*
 * Formats numbers and dates and chooses plural forms through ICU. Number formatters and plural
 * rules are built once per locale and shared from a cache, while the date formatter is made anew
 * on each call. ICU reports errors through a status code, which check turns into a
 * std::runtime_error.
 */
#include "l10n/LocaleFormat.h"

#include <unicode/dtptngen.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QDateTime>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

struct Formatters {
    icu::number::LocalizedNumberFormatter integer;
    icu::number::LocalizedNumberFormatter oneDecimal;
    std::unique_ptr<icu::PluralRules> plural;
};

void check(UErrorCode status, const char* what) {
    // U_FAILURE is false for ICU's warnings, so falling back to a default locale's data does not
    // throw.
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("ICU: ") + what + ": " + u_errorName(status));
}

icu::Locale icuLocale(const QString& locale) {
    return icu::Locale(locale.toLatin1().constData());
}

QString toQString(const icu::UnicodeString& text) {
    // Both types are 16-bit UTF-16 units. The length is passed because ICU's buffer need not end
    // in a null.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

std::unique_ptr<const Formatters> makeFormatters(const QString& locale) {
    using namespace icu::number;
    const auto where = icuLocale(locale);
    // Grouping from 1,000 up in every locale: ICU's default leaves Spanish 1234 ungrouped.
    const auto base = NumberFormatter::withLocale(where).grouping(UNUM_GROUPING_ON_ALIGNED);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> plural(icu::PluralRules::forLocale(where, status));
    check(status, "plural rules");
    // The explicit rounding mode matters for ties: 0.25 becomes 0.3, where ICU's default half-even
    // would give 0.2.
    return std::make_unique<const Formatters>(Formatters{
        base.precision(Precision::integer()),
        base.precision(Precision::fixedFraction(1)).roundingMode(UNUM_ROUND_HALFUP),
        std::move(plural),
    });
}

const Formatters& formatters(const QString& locale) {
    static std::mutex lock;
    static std::map<QString, std::unique_ptr<const Formatters>> cache;
    std::lock_guard guard(lock);
    // Creates an empty slot for a new locale. If building throws, the slot stays null and the next
    // call tries again. Slots are not removed, so the returned reference remains valid after the
    // lock is released.
    auto& slot = cache[locale];
    if (!slot)
        slot = makeFormatters(locale);
    return *slot;
}

} // namespace

QString formatInteger(const QString& locale, qint64 n) {
    UErrorCode status = U_ZERO_ERROR;
    // One status runs through both calls; ICU carries an earlier failure along, so a single check
    // afterwards is enough.
    const auto text = formatters(locale).integer.formatInt(n, status).toString(status);
    check(status, "number format");
    return toQString(text);
}

QString formatOneDecimal(const QString& locale, double value) {
    UErrorCode status = U_ZERO_ERROR;
    const auto text = formatters(locale).oneDecimal.formatDouble(value, status).toString(status);
    check(status, "number format");
    return toQString(text);
}

QString formatLongDate(const QString& locale, QDate date) {
    const auto where = icuLocale(locale);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> patterns(
        icu::DateTimePatternGenerator::createInstance(where, status));
    check(status, "date patterns");
    // The skeleton names the wanted fields; their order and punctuation come from the locale.
    const auto pattern = patterns->getBestPattern(icu::UnicodeString(u"yMMMMd"), status);
    icu::SimpleDateFormat format(pattern, where, status);
    check(status, "date format");
    // The date is a calendar day, not an instant: format its midnight in UTC.
    format.setTimeZone(*icu::TimeZone::getGMT());
    icu::UnicodeString text;
    // Formatted in a zone behind UTC, the midnight of 15 December would print as the 14th.
    format.format(static_cast<UDate>(date.startOfDay(Qt::UTC).toMSecsSinceEpoch()), text);
    return toQString(text);
}

bool takesOneForm(const QString& locale, qint64 n) {
    // Japanese and Chinese rules have no "one" category, so asking ICU would give 1 the "other"
    // form.
    if (n == 1)
        return true;
    return formatters(locale).plural->select(static_cast<double>(n)) == icu::UnicodeString(u"one");
}
