/*
 * Checks the translated catalogues against the text files they come from and against fixed
 * samples. Some tests read the JSON files directly and compare them with what the catalogues
 * return or test their typography. Others call the catalogues with chosen arguments and search the
 * resulting text for them. For texts with arguments, a table of lambdas calls each key through a
 * Probe, which invents recognisable values and records them, so the same lambda can run on English
 * and on a translation and the two results can be compared argument by argument. A new key,
 * argument or language usually needs a matching entry in the tables here.
 */
#include "FixedTexts.h"
#include "app/l10n/Catalogues.h"
#include "l10n/AppLocalizations.h"
#include "l10n/LocaleChoice.h"
#include "l10n/LocaleFormat.h"

#include <QRegularExpression>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Reads from the source tree through QZ_SOURCE_DIR, so the tests need the sources at run time. The
// name is a language code such as "de", or "keys" for the list of keys. Malformed JSON throws from
// parse and fails the calling test.
nlohmann::json textFile(const QString& name) {
    const std::string path = std::string(QZ_SOURCE_DIR) + "/app/l10n/texts/" + name.toStdString() + ".json";
    std::ifstream in(path);
    // Checked before parsing so that a missing file is reported by its path and not as a syntax
    // error on empty input.
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return nlohmann::json::parse(in);
}

// Every text a key holds in a text file, named by its key and form ("tracks.one").
void collectTexts(const nlohmann::json& value, const std::string& name, std::map<std::string, QString>& out) {
    // A string ends the recursion. Otherwise the value is walked as an object whose leaves must be
    // strings, and each level adds its part to the name: {"one": …, "other": …} under "tracks"
    // gives "tracks.one" and "tracks.other".
    if (value.is_string()) {
        out[name] = QString::fromStdString(value.get<std::string>());
        return;
    }
    for (const auto& [part, inner] : value.items())
        collectTexts(inner, name + "." + part, out);
}

// Flattens a language's file into raw texts with their placeholders still in braces, unlike the
// catalogues, which return them filled in.
std::map<std::string, QString> allTexts(const QString& language) {
    std::map<std::string, QString> out;
    // Kept in a named variable because items() refers to the document; iterating over the items of
    // a temporary would leave the loop with a destroyed object.
    const auto file = textFile(language);
    for (const auto& [key, value] : file.items())
        collectTexts(value, key, out);
    return out;
}

// Hands a key distinct values and remembers them, so that the text can be searched for each one.
enum class Form { zero, one, other };

// One Probe serves one call of one key. The arguments are recorded in the order in which the
// compiler evaluates them, which C++ leaves open, so index i need not be the position in the
// signature. Comparing two probes by index works because both are filled by the same lambda.
class Probe {
public:
    // Text and number arguments must appear exactly as recorded, while a count is written in the
    // locale's format and also chooses the plural form.
    enum class Kind { text, number, count };
    // For a count only value matters and text stays empty; for the other kinds text is what the
    // test searches for.
    struct Argument {
        std::string name;
        Kind kind;
        qint64 value;
        QString text;
    };

    explicit Probe(Form chosen) : form(chosen) {}

    // The argument's name in unusual brackets, such as ⟦playlist⟧, is unlikely to occur in a
    // translation by itself, and two arguments with different names can't be confused. Curly
    // braces would not do, since the test takes them for placeholders left unfilled.
    QString text(const char* name) {
        const QString value = u"⟦"_s + QString::fromLatin1(name) + u"⟧"_s;
        arguments.push_back({name, Kind::text, 0, value});
        return value;
    }
    qint64 number(const char* name) {
        // The value depends on how many arguments came before: 4321 for the first, 5432 for the
        // second. The four digits make an unwanted grouping separator show up, as "4,321" does not
        // contain "4321".
        const qint64 value = 4321 + 1111 * static_cast<qint64>(arguments.size());
        arguments.push_back({name, Kind::number, value, QString::number(value)});
        return value;
    }
    qint64 count(const char* name) {
        // The zero and one forms need exactly 0 and 1, so several counts in one call are then
        // equal. Only the other form gives distinct values: the four counts of scanProgress become
        // 1234, 2345, 3456 and 4567, all large enough to be grouped.
        const qint64 value = form == Form::zero  ? 0
                             : form == Form::one ? 1
                                                 : 1234 + 1111 * static_cast<qint64>(arguments.size());
        // No text is stored because the same count reads differently in each locale; written()
        // formats it when the catalogue is known.
        arguments.push_back({name, Kind::count, value, {}});
        return value;
    }

    // How the argument reads inside a text of the given catalogue.
    static QString written(const Argument& argument, const AppLocalizations& texts) {
        // A count of 1234 is sought as "1,234" in English but as "1.234" in German, so each text
        // must be searched with its own catalogue.
        return argument.kind == Kind::count ? formatInteger(texts.localeName(), argument.value) : argument.text;
    }

    // Affects counts only; text() and number() return the same values for every form.
    Form form;
    std::vector<Argument> arguments;
};

// Pairs a key of the text files with a call of its method. The catalogue and the probe are
// parameters, so one entry serves all languages and forms.
struct ArgumentKey {
    const char* key;
    std::function<QString(const AppLocalizations&, Probe&)> call;
};

// clang-format off
const std::vector<ArgumentKey> argumentKeys = {
    {"addedToPlaylist", [](const AppLocalizations& t, Probe& p) { return t.addedToPlaylist(p.count("count"), p.text("playlist")); }},
    {"addedToQueue", [](const AppLocalizations& t, Probe& p) { return t.addedToQueue(p.count("count")); }},
    {"alreadyInPlaylist", [](const AppLocalizations& t, Probe& p) { return t.alreadyInPlaylist(p.count("count"), p.text("playlist")); }},
    {"alreadyQueued", [](const AppLocalizations& t, Probe& p) { return t.alreadyQueued(p.count("count")); }},
    {"changeFolderMessage", [](const AppLocalizations& t, Probe& p) { return t.changeFolderMessage(p.text("folder"), p.text("previous")); }},
    {"channelMidi", [](const AppLocalizations& t, Probe& p) { return t.channelMidi(p.text("number")); }},
    {"channelSquare", [](const AppLocalizations& t, Probe& p) { return t.channelSquare(p.text("number")); }},
    {"channelVoice", [](const AppLocalizations& t, Probe& p) { return t.channelVoice(p.text("number")); }},
    {"coreSystemLibraryLacks", [](const AppLocalizations& t, Probe& p) { return t.coreSystemLibraryLacks(p.text("library"), p.text("function")); }},
    {"coreSystemLibraryUnavailable", [](const AppLocalizations& t, Probe& p) { return t.coreSystemLibraryUnavailable(p.text("library"), p.text("reason")); }},
    {"deletePlaylistTitle", [](const AppLocalizations& t, Probe& p) { return t.deletePlaylistTitle(p.text("playlist")); }},
    {"exportError", [](const AppLocalizations& t, Probe& p) { return t.exportError(p.text("message")); }},
    {"exportProgress", [](const AppLocalizations& t, Probe& p) { return t.exportProgress(p.text("position")); }},
    {"exportProgressOf", [](const AppLocalizations& t, Probe& p) { return t.exportProgressOf(p.text("position"), p.text("duration")); }},
    {"exportWithVividtone", [](const AppLocalizations& t, Probe& p) { return t.exportWithVividtone(p.number("percent")); }},
    {"failedBecause", [](const AppLocalizations& t, Probe& p) { return t.failedBecause(p.text("reason")); }},
    {"folders", [](const AppLocalizations& t, Probe& p) { return t.folders(p.count("count")); }},
    {"languageAutomatic", [](const AppLocalizations& t, Probe& p) { return t.languageAutomatic(p.text("language")); }},
    {"libraryError", [](const AppLocalizations& t, Probe& p) { return t.libraryError(p.text("message")); }},
    {"libraryNotOpened", [](const AppLocalizations& t, Probe& p) { return t.libraryNotOpened(p.text("path")); }},
    {"megabytes", [](const AppLocalizations& t, Probe& p) { return t.megabytes(p.text("size")); }},
    {"miniPlayerDetail", [](const AppLocalizations& t, Probe& p) { return t.miniPlayerDetail(p.text("quit")); }},
    {"moreFormats", [](const AppLocalizations& t, Probe& p) { return t.moreFormats(p.number("count")); }},
    {"moreTracks", [](const AppLocalizations& t, Probe& p) { return t.moreTracks(p.count("count")); }},
    {"playlistCreated", [](const AppLocalizations& t, Probe& p) { return t.playlistCreated(p.text("playlist")); }},
    {"playlistSaved", [](const AppLocalizations& t, Probe& p) { return t.playlistSaved(p.text("playlist")); }},
    {"playlistSavedIn", [](const AppLocalizations& t, Probe& p) { return t.playlistSavedIn(p.text("file")); }},
    {"playlistSummary", [](const AppLocalizations& t, Probe& p) { return t.playlistSummary(p.text("tracks")); }},
    {"playlistWithTracks", [](const AppLocalizations& t, Probe& p) { return t.playlistWithTracks(p.count("count"), p.count("missing"), p.text("playlist")); }},
    {"replayerChip", [](const AppLocalizations& t, Probe& p) { return t.replayerChip(p.text("replayer")); }},
    {"rolandAutomaticWith", [](const AppLocalizations& t, Probe& p) { return t.rolandAutomaticWith(p.text("device")); }},
    {"rolandMissingSoundFont", [](const AppLocalizations& t, Probe& p) { return t.rolandMissingSoundFont(p.text("soundFont")); }},
    {"rolandReady", [](const AppLocalizations& t, Probe& p) { return t.rolandReady(p.text("modules")); }},
    {"scanCounting", [](const AppLocalizations& t, Probe& p) { return t.scanCounting(p.count("count")); }},
    {"scanProgress", [](const AppLocalizations& t, Probe& p) { return t.scanProgress(p.count("checked"), p.count("changed"), p.count("total"), p.count("tracks")); }},
    {"scanProgressShort", [](const AppLocalizations& t, Probe& p) { return t.scanProgressShort(p.count("checked"), p.count("changed"), p.count("total"), p.count("tracks")); }},
    {"showSubsongs", [](const AppLocalizations& t, Probe& p) { return t.showSubsongs(p.number("count")); }},
    {"soundFontCustom", [](const AppLocalizations& t, Probe& p) { return t.soundFontCustom(p.text("name")); }},
    {"soundFontIncluded", [](const AppLocalizations& t, Probe& p) { return t.soundFontIncluded(p.text("name")); }},
    {"startSubsongLabel", [](const AppLocalizations& t, Probe& p) { return t.startSubsongLabel(p.number("number")); }},
    {"startSubsongRetro", [](const AppLocalizations& t, Probe& p) { return t.startSubsongRetro(p.number("number")); }},
    {"startupFailed", [](const AppLocalizations& t, Probe& p) { return t.startupFailed(p.text("message")); }},
    {"subsongLabel", [](const AppLocalizations& t, Probe& p) { return t.subsongLabel(p.number("number")); }},
    {"subsongNumber", [](const AppLocalizations& t, Probe& p) { return t.subsongNumber(p.number("number")); }},
    {"subsongOf", [](const AppLocalizations& t, Probe& p) { return t.subsongOf(p.text("total"), p.text("current")); }},
    {"subsongOfLower", [](const AppLocalizations& t, Probe& p) { return t.subsongOfLower(p.text("total"), p.text("current")); }},
    {"subsongs", [](const AppLocalizations& t, Probe& p) { return t.subsongs(p.count("count")); }},
    {"trackSavedIn", [](const AppLocalizations& t, Probe& p) { return t.trackSavedIn(p.text("file")); }},
    {"tracks", [](const AppLocalizations& t, Probe& p) { return t.tracks(p.count("count")); }},
    {"tracksFound", [](const AppLocalizations& t, Probe& p) { return t.tracksFound(p.count("count")); }},
    {"updateArrived", [](const AppLocalizations& t, Probe& p) { return t.updateArrived(p.text("version")); }},
    {"updateBadge", [](const AppLocalizations& t, Probe& p) { return t.updateBadge(p.text("version")); }},
    {"updateBadgeDownloading", [](const AppLocalizations& t, Probe& p) { return t.updateBadgeDownloading(p.number("percent")); }},
    {"updateDownloading", [](const AppLocalizations& t, Probe& p) { return t.updateDownloading(p.number("percent")); }},
    {"updateMascotHint", [](const AppLocalizations& t, Probe& p) { return t.updateMascotHint(p.text("menuItem"), p.text("version")); }},
    {"updateOffer", [](const AppLocalizations& t, Probe& p) { return t.updateOffer(p.text("current"), p.text("date"), p.text("size")); }},
    {"updateProblemCannotLaunch", [](const AppLocalizations& t, Probe& p) { return t.updateProblemCannotLaunch(p.text("detail")); }},
    {"updateProblemCannotSave", [](const AppLocalizations& t, Probe& p) { return t.updateProblemCannotSave(p.text("detail")); }},
    {"updateProblemHttpStatus", [](const AppLocalizations& t, Probe& p) { return t.updateProblemHttpStatus(p.text("status")); }},
    {"updateProblemNetwork", [](const AppLocalizations& t, Probe& p) { return t.updateProblemNetwork(p.text("detail")); }},
    {"updateProblemReadOnly", [](const AppLocalizations& t, Probe& p) { return t.updateProblemReadOnly(p.text("folder")); }},
    {"updateUpToDate", [](const AppLocalizations& t, Probe& p) { return t.updateUpToDate(p.text("version")); }},
    {"volumePercent", [](const AppLocalizations& t, Probe& p) { return t.volumePercent(p.number("percent")); }},
};
// clang-format on

TEST(AppLocalizations, TheArgumentTableCoversEveryKeyWithArguments) {
    // The list of keys is grouped, so the keys sit one level below the top; those whose entry has
    // "args" are the ones that need a lambda.
    std::set<std::string> expected;
    const auto file = textFile(u"keys"_s);
    for (const auto& [group, keys] : file.items()) {
        for (const auto& [key, spec] : keys.items()) {
            if (spec.contains("args"))
                expected.insert(key);
        }
    }
    std::set<std::string> listed;
    for (const auto& entry : argumentKeys)
        listed.insert(entry.key);
    // Comparing sets finds differences both ways: a key with arguments that has no lambda, and a
    // lambda whose key was removed or lost its arguments.
    EXPECT_EQ(listed, expected);
    // The totals are fixed on purpose of this check: adding or removing a key means changing the
    // number here as well as the table.
    EXPECT_EQ(expected.size(), 63u);
    EXPECT_EQ(fixedTexts.size(), 293u);
}

// Every language shows the values the English text shows. A count that only chooses the form may
// be left out of a "one" or "zero" form, and may be shown where English leaves it out.
TEST(AppLocalizations, EveryLanguageShowsTheValuesOfTheEnglishText) {
    // The reference for the comparison. It is asked again for each key and form, since the English
    // text changes with the count.
    const auto english = catalogue(u"en"_s);
    for (const auto& language : allLanguages) {
        const auto texts = catalogue(language);
        for (const auto& entry : argumentKeys) {
            // The form sets every count of the call at once, so playlistWithTracks is tried with 0
            // and 0, 1 and 1, then two different large counts.
            for (const Form form : {Form::zero, Form::one, Form::other}) {
                SCOPED_TRACE(language.toStdString() + " " + entry.key + " form " + std::to_string(int(form)));
                // A fresh probe per call keeps the numbering from the start, so both languages
                // receive the same values at the same indexes.
                Probe englishProbe(form);
                const QString englishText = entry.call(*english, englishProbe);
                Probe probe(form);
                const QString text = entry.call(*texts, probe);
                // None of the probe's values contains a brace, so one found here belongs to a
                // placeholder that was not replaced.
                EXPECT_FALSE(text.contains(u'{') || text.contains(u'}')) << text.toStdString();
                for (size_t i = 0; i < probe.arguments.size(); ++i) {
                    const auto& argument = probe.arguments[i];
                    // Asks whether the English text really shows the argument, since some only
                    // choose a form: the English alreadyQueued for 5 is "They're all already in
                    // the queue", without the number.
                    const bool inEnglish = englishText.contains(Probe::written(englishProbe.arguments[i], *english));
                    const bool shown = text.contains(Probe::written(argument, *texts));
                    SCOPED_TRACE(argument.name + ": " + text.toStdString());
                    if (argument.kind != Probe::Kind::count) {
                        // Strict both ways: a translation may neither drop a text or number that
                        // English shows nor add one that English leaves out.
                        EXPECT_EQ(shown, inEnglish);
                    } else if (form == Form::other && inEnglish) {
                        // Checked for the other form only, where the counts are distinct and a
                        // match identifies one argument. A bare 0 or 1 could come from a different
                        // count of the same text.
                        EXPECT_TRUE(shown);
                    }
                }
            }
        }
    }
}

// Covers the texts without arguments. Each entry pairs a key with a pointer to the catalogue's
// method, and the result must equal the file's string exactly.
TEST(AppLocalizations, FixedTextsAreThoseOfTheTextFiles) {
    for (const auto& language : allLanguages) {
        const auto texts = catalogue(language);
        const auto file = textFile(language);
        for (const auto& [key, text] : fixedTexts) {
            SCOPED_TRACE(language.toStdString() + " " + key);
            // The raw pointer from get() is needed because smart pointers don't provide the ->*
            // operator. A key absent from the language's file, or one holding plural forms instead
            // of a string, throws and fails the test.
            EXPECT_EQ((texts.get()->*text)(), QString::fromStdString(file.at(key).get<std::string>()));
        }
    }
}

// The code that selects a catalogue must also be its locale name, because Probe::written passes
// that name to formatInteger to predict how counts look.
TEST(AppLocalizations, EachCatalogueNamesItsLocale) {
    for (const auto& language : allLanguages)
        EXPECT_EQ(catalogue(language)->localeName(), language);
}

// The points every translation must keep, whatever its wording.
TEST(AppLocalizations, FixedPointsOfTheTranslations) {
    // Each language is named in itself. A language added to allLanguages needs an entry here, or
    // at() throws.
    const std::map<QString, QString> ownNames = {
        {u"de"_s, u"Deutsch"_s},  {u"en"_s, u"English"_s}, {u"es"_s, u"Español"_s},   {u"fr"_s, u"Français"_s},
        {u"it"_s, u"Italiano"_s}, {u"ja"_s, u"日本語"_s},  {u"pt"_s, u"Português"_s}, {u"zh"_s, u"简体中文"_s},
    };
    // Product names stay untranslated in every language, and outside English the replayer's name
    // follows the word "Replayer".
    for (const auto& language : allLanguages) {
        SCOPED_TRACE(language.toStdString());
        const auto texts = catalogue(language);
        EXPECT_EQ(texts->languageName(), ownNames.at(language));
        EXPECT_EQ(texts->vividtoneVollux(), u"Vollux"_s);
        EXPECT_TRUE(texts->vividtoneKnob().contains(u"Vividtone"_s));
        if (language != u"en") {
            EXPECT_EQ(texts->replayerChip(u"Paula"_s), u"Replayer Paula"_s);
        }
    }
    // These three languages use one wording for both keys, so the two methods must agree.
    for (const auto& language : {u"de"_s, u"ja"_s, u"zh"_s})
        EXPECT_EQ(catalogue(language)->subsongNumber(7), catalogue(language)->subsongLabel(7));

    // The count is the first argument but comes last in the Italian sentence, so this also shows
    // that values go to their own placeholders whatever the order in the call.
    EXPECT_EQ(catalogue(u"it"_s)->addedToPlaylist(3, u"Mix"_s), u"Aggiunti a «Mix» 3 brani"_s);
    EXPECT_EQ(catalogue(u"ja"_s)->addedToPlaylist(3, u"Mix"_s), u"「Mix」に3曲を追加しました"_s);
    // Japanese sets a Latin name or number directly against its own script, while the Chinese
    // samples below put a space between them.
    EXPECT_EQ(catalogue(u"ja"_s)->updateBadge(u"0.2.0"_s), u"0.2.0にアップデート"_s);
    EXPECT_EQ(catalogue(u"ja"_s)->vividtoneKnob(), u"Vividtoneノブ"_s);
    EXPECT_EQ(catalogue(u"zh"_s)->vividtoneKnob(), u"Vividtone 旋钮"_s);
    EXPECT_EQ(catalogue(u"fr"_s)->vividtoneKnob(), u"Bouton Vividtone"_s);
    EXPECT_EQ(catalogue(u"de"_s)->deletePlaylistTitle(u"Mix"_s), u"„Mix“ löschen?"_s);
    // The space before the percent sign is a no-break one, so the number and the sign can't be
    // split across lines. The French unit below is joined the same way, and its "1,5" arrives
    // already formatted by the caller.
    EXPECT_EQ(catalogue(u"de"_s)->volumePercent(80), u"Lautstärke 80\u00a0%"_s);
    EXPECT_EQ(catalogue(u"fr"_s)->megabytes(u"1,5"_s), u"1,5\u00a0Mo"_s);
    // Chinese has a separate wording for exactly one track: the text for 12 says that all of them
    // are queued, the text for 1 does not.
    EXPECT_EQ(catalogue(u"zh"_s)->alreadyQueued(1), u"1 首曲目已在播放队列中"_s);
    EXPECT_EQ(catalogue(u"zh"_s)->alreadyQueued(12), u"12 首曲目已全部在播放队列中"_s);
    EXPECT_EQ(catalogue(u"zh"_s)->addedToQueue(1), u"已将 1 首曲目加入播放队列"_s);
}

// The English text with the counts 1234, 0, 1 and 2,000,000 in each language: the locale's
// grouping, and the plural form its rule chooses ("many" takes the other form).
TEST(AppLocalizations, CountsChooseTheirFormAndAreGroupedByLocale) {
    // One row per language, with the expected tracks() text for each of the four counts.
    struct Case {
        QString language;
        QString thousands, zero, one, millions;
    };
    // French and Portuguese use the singular for 0 as well as 1, hence "0 morceau" and "0 faixa"
    // beside "0 tracks". French groups with the narrow no-break space U+202F, which looks like an
    // ordinary space but would not compare equal to one.
    const Case cases[] = {
        {u"de"_s, u"1.234 Titel"_s, u"0 Titel"_s, u"1 Titel"_s, u"2.000.000 Titel"_s},
        {u"en"_s, u"1,234 tracks"_s, u"0 tracks"_s, u"1 track"_s, u"2,000,000 tracks"_s},
        {u"es"_s, u"1.234 pistas"_s, u"0 pistas"_s, u"1 pista"_s, u"2.000.000 pistas"_s},
        {u"fr"_s, u"1\u202f234 morceaux"_s, u"0 morceau"_s, u"1 morceau"_s, u"2\u202f000\u202f000 morceaux"_s},
        {u"it"_s, u"1.234 brani"_s, u"0 brani"_s, u"1 brano"_s, u"2.000.000 brani"_s},
        {u"ja"_s, u"1,234曲"_s, u"0曲"_s, u"1曲"_s, u"2,000,000曲"_s},
        {u"pt"_s, u"1.234 faixas"_s, u"0 faixa"_s, u"1 faixa"_s, u"2.000.000 faixas"_s},
        {u"zh"_s, u"1,234 首曲目"_s, u"0 首曲目"_s, u"1 首曲目"_s, u"2,000,000 首曲目"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        const auto texts = catalogue(c.language);
        EXPECT_EQ(texts->tracks(1234), c.thousands);
        EXPECT_EQ(texts->tracks(0), c.zero);
        EXPECT_EQ(texts->tracks(1), c.one);
        EXPECT_EQ(texts->tracks(2'000'000), c.millions);
    }
    // Japanese and Chinese keep their one forms for exactly 1.
    EXPECT_EQ(catalogue(u"ja"_s)->addedToQueue(1), u"再生キューに追加しました"_s);
    // Zero must not fall into the form for 1: that text has no number in Japanese, so nothing
    // would tell the user that 0 tracks were added.
    EXPECT_EQ(catalogue(u"ja"_s)->addedToQueue(0), u"再生キューに0曲を追加しました"_s);
    EXPECT_EQ(catalogue(u"zh"_s)->alreadyQueued(0), u"0 首曲目已全部在播放队列中"_s);
    // Numbers are never grouped.
    for (const auto& language : allLanguages) {
        // The counterpart of the counts above: these methods take plain numbers such as subsong
        // indexes and percentages, and "1,234" or "1.234" would fail the search for "1234".
        const auto texts = catalogue(language);
        for (const QString& text : {texts->showSubsongs(1234), texts->moreFormats(1234), texts->subsongLabel(1234),
                                    texts->volumePercent(1234), texts->updateDownloading(1234)})
            EXPECT_TRUE(text.contains(u"1234"_s)) << text.toStdString();
    }
}

// Whole sentences as the user reads them, to catch wording and punctuation that the search for
// single values can't.
TEST(AppLocalizations, EnglishTexts) {
    const auto en = catalogue(u"en"_s);
    EXPECT_EQ(en->addedToQueue(1), u"Added to the queue"_s);
    EXPECT_EQ(en->addedToQueue(1234), u"Added 1,234 tracks to the queue"_s);
    EXPECT_EQ(catalogue(u"de"_s)->addedToQueue(1234), u"1.234 Titel zur Warteschlange hinzugefügt"_s);
    EXPECT_EQ(en->alreadyQueued(5), u"They're all already in the queue"_s);
    // The two counts choose their forms independently: with nothing missing the ending disappears,
    // and with 1 or 2 missing it is added after "1 track" or "3 tracks".
    EXPECT_EQ(en->playlistWithTracks(5, 0, u"Mix"_s), u"Playlist “Mix” with 5 tracks"_s);
    EXPECT_EQ(en->playlistWithTracks(1, 1, u"Mix"_s), u"Playlist “Mix” with 1 track, 1 not found"_s);
    EXPECT_EQ(en->playlistWithTracks(3, 2, u"Mix"_s), u"Playlist “Mix” with 3 tracks, 2 not found"_s);
    EXPECT_EQ(en->startupFailed(u"boom"_s), u"quaverlark can't start:\nboom"_s);
    EXPECT_EQ(en->updateUpToDate(u"0.1.3"_s), u"You already have the latest version, 0.1.3."_s);
    EXPECT_EQ(en->exportButton(), u"Export…"_s);
    // The method has a trailing underscore because delete is a C++ keyword.
    EXPECT_EQ(en->delete_(), u"Delete"_s);
    EXPECT_EQ(en->backendMiniaudio(), u"libsndfile: audio files (MP3, FLAC, WAV, Ogg Vorbis)"_s);

    // A text goes in verbatim, control characters included, so a caller can split at them.
    const QString marker(QChar(u'\0'));
    // The marker is a single U+0000 character, so the expected text has 8 + 1 + 6 = 15 characters.
    // Passing it through a null-terminated string would cut the text at the marker. Note that the
    // total is the first argument although the current subsong comes first in the sentence.
    const QString expected = u"Subsong "_s + marker + u" of 12"_s;
    EXPECT_EQ(en->subsongOf(u"12"_s, marker), expected);
    EXPECT_EQ(en->subsongOf(u"12"_s, marker).size(), expected.size());
}

// Typography that the text files keep, checked on every text of every language.
TEST(AppLocalizations, TypographyOfTheTextFiles) {
    struct Marks {
        QString open, close;
    };
    const std::map<QString, Marks> quotes = {
        {u"de"_s, {u"„"_s, u"“"_s}}, {u"en"_s, {u"“"_s, u"”"_s}},
        {u"es"_s, {u"«"_s, u"»"_s}}, {u"fr"_s, {u"«\u00a0"_s, u"\u00a0»"_s}},
        {u"it"_s, {u"«"_s, u"»"_s}}, {u"ja"_s, {u"「"_s, u"」"_s}},
        {u"pt"_s, {u"“"_s, u"”"_s}}, {u"zh"_s, {u"“"_s, u"”"_s}},
    };
    // Keys whose texts contain three plain dots in every language. Other texts must not contain
    // them and can use the single character "…" instead, as exportButton does.
    const std::set<std::string> threeDots = {"backendAdplug", "backendFfmpeg", "backendOpenmpt", "backendVgmstream"};
    // Finds placeholders directly enclosed in English quotation marks and captures them with their
    // braces, ready to be searched for between another language's marks.
    const QRegularExpression quotedPlaceholder(u"“(\\{\\w+\\})”"_s);
    const QRegularExpression frenchSpace(u"[^\u00a0][:;!?%»]|«[^\u00a0]"_s);
    const auto english = allTexts(u"en"_s);
    for (const auto& language : allLanguages) {
        const auto texts = allTexts(language);
        const auto& marks = quotes.at(language);
        for (const auto& [key, text] : texts) {
            SCOPED_TRACE(language.toStdString() + " " + key + ": " + text.toStdString());
            // Looks up the same key and form in English, so a form that exists only in a
            // translation throws here.
            const QString& source = english.at(key);
            // The part before the first dot is the key, so "tracks.one" is looked up as "tracks";
            // a name without a dot is used whole. The comparison works both ways: listed keys must
            // have the dots and the others must not.
            EXPECT_EQ(text.contains(u"..."_s), threeDots.count(key.substr(0, key.find('.'))) > 0);
            // Names must be kept with their exact capitals, and a translation may not mention one
            // where English doesn't.
            for (const QString& name : {u"quaverlark"_s, u"Vividtone"_s, u"Vollux"_s})
                EXPECT_EQ(text.contains(name), source.contains(name)) << name.toStdString();
            // A name that English quotes is quoted with the language's own marks.
            for (const auto& match : quotedPlaceholder.globalMatch(source))
                EXPECT_TRUE(text.contains(marks.open + match.captured(1) + marks.close));
            if (language == u"fr") {
                // French elisions need the typographic apostrophe, so the straight one is refused
                // anywhere in a text.
                EXPECT_FALSE(text.contains(u'\''));
                EXPECT_FALSE(frenchSpace.match(text).hasMatch());
            }
            if (language == u"de") {
                // German needs the no-break space before a percent sign too, but not before the
                // other marks that the French pattern covers.
                EXPECT_FALSE(text.contains(QRegularExpression(u"[^\u00a0]%"_s)));
            }
        }
    }
}

} // namespace
