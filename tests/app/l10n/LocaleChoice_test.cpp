/*
 * Covers the way from a language setting or the environment to the catalogue a widget uses. Tags
 * are parsed into AppLocale, resolveLocale picks a supported language from the setting or from
 * systemLocales, lookupAppLocalizations turns it into a catalogue, and provideAppLocalizations
 * attaches that to a widget for l10n to find. systemLocales is a global function the tests
 * replace, and the environment is process-wide, so both are put back after each test that changes
 * them.
 */
#include "app/l10n/Catalogues.h"
#include "l10n/AppLocalizationsDelegate.h"
#include "l10n/L10n.h"
#include "l10n/LocaleChoice.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

// Shows an AppLocale in failure messages with its three parts kept apart: zh/Hant/TW, or fr//CA
// when there's no script.
void PrintTo(const AppLocale& locale, std::ostream* out) {
    *out << (QStringList{locale.language, locale.script, locale.region}.join(u'/')).toStdString();
}

namespace {

QList<AppLocale> tags(std::initializer_list<const char*> list) {
    QList<AppLocale> locales;
    for (const char* tag : list)
        locales.append(AppLocale::fromTag(QString::fromLatin1(tag)));
    return locales;
}

// Puts a system locale list of the test's choosing in place of the environment's.
class LanguageChoice : public testing::Test {
protected:
    // Without this, tests run later in the process would still see the last list, among them
    // AreTheDefaultSystemLocales, which relies on the default.
    void TearDown() override { systemLocales = environmentLocales; }
    void system(QList<AppLocale> locales) {
        systemLocales = [locales] { return locales; };
    }
};

TEST(AppLocale, ReadsLanguageScriptAndRegionFromTags) {
    struct Case {
        const char* tag;
        AppLocale expected;
    };
    // Parsing also tidies: EN-us gives en and US, sr-latn gives Latn, and the codeset and modifier
    // of de_DE.UTF-8@euro are dropped. Three old codes are replaced by their present ones: iw by
    // he, in by id, mo by ro.
    const Case cases[] = {
        {"fr-CA", {u"fr"_s, {}, u"CA"_s}},
        {"zh_Hant_TW", {u"zh"_s, u"Hant"_s, u"TW"_s}},
        {"de_DE.UTF-8@euro", {u"de"_s, {}, u"DE"_s}},
        {"pt", {u"pt"_s}},
        {"EN-us", {u"en"_s, {}, u"US"_s}},
        {"es-419", {u"es"_s, {}, u"419"_s}},
        {"sr-latn", {u"sr"_s, u"Latn"_s}},
        {"iw_IL", {u"he"_s, {}, u"IL"_s}},
        {"in", {u"id"_s}},
        {"mo-MD", {u"ro"_s, {}, u"MD"_s}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const auto locale = AppLocale::fromTag(QString::fromLatin1(c.tag));
        EXPECT_EQ(locale.language, c.expected.language);
        EXPECT_EQ(locale.script, c.expected.script);
        EXPECT_EQ(locale.region, c.expected.region);
    }
}

TEST_F(LanguageChoice, ResolvesTheSettingOrTheSystemsFirstSupportedLanguage) {
    struct Case {
        const char* setting;
        QList<AppLocale> system;
        const char* expected;
    };
    // The setting counts only as an exact supported code: EN and en-US are passed over for the
    // system's list. That list is searched in order, so ru-RU then pt-BR gives pt, and English is
    // the last resort, as when both setting and system say ru.
    const Case cases[] = {
        {"", tags({"fr-CA", "en-US"}), "fr"},
        {"", tags({"ru-RU", "pt-BR"}), "pt"},
        {"", tags({"ru"}), "en"},
        {"", {}, "en"},
        {"", tags({"zh-Hant-TW"}), "zh"},
        {"", tags({"iw-IL", "it-IT"}), "it"},
        {"zh", tags({"de-DE"}), "zh"},
        {"it", {}, "it"},
        {"EN", tags({"de-DE"}), "de"},
        {"en-US", tags({"ja-JP"}), "ja"},
        {"klingon", tags({"es-ES"}), "es"},
        {"ru", tags({"ru"}), "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("setting \"") + c.setting + "\"");
        system(c.system);
        // The resolved locale carries the language alone, whatever region the system named.
        EXPECT_EQ(resolveLocale(QString::fromLatin1(c.setting)), AppLocale{QString::fromLatin1(c.expected)});
    }
}

TEST_F(LanguageChoice, AutomaticFollowsTheSystemAtTheNextResolution) {
    system(tags({"de-DE"}));
    EXPECT_EQ(resolveLocale({}).language, u"de"_s);
    EXPECT_EQ(resolveLocale(u"fr"_s).language, u"fr"_s);
    system(tags({"ja-JP"}));
    EXPECT_EQ(resolveLocale({}).language, u"ja"_s);
    EXPECT_EQ(resolveLocale(u"fr"_s).language, u"fr"_s);
}

TEST_F(LanguageChoice, TheAutomaticEntryNamesTheSystemsLanguageInItsOwnWords) {
    system(tags({"de-AT"}));
    const auto english = lookupAppLocalizations(resolveLocale(u"en"_s));
    // Two languages meet here: Automatic comes from the English catalogue, Deutsch from the name
    // of what the empty setting resolves to. The region AT plays no part.
    EXPECT_EQ(english->languageAutomatic(languageName(resolveLocale({}).language)), u"Automatic (Deutsch)"_s);
    EXPECT_EQ(languageName(u"ja"_s), u"日本語"_s);
    EXPECT_EQ(supportedLanguages,
              QStringList({u"it"_s, u"en"_s, u"es"_s, u"fr"_s, u"de"_s, u"pt"_s, u"ja"_s, u"zh"_s}));
}

TEST(LookupAppLocalizations, ChoosesByLanguageAloneAndRefusesOthers) {
    EXPECT_EQ(lookupAppLocalizations(AppLocale{u"pt"_s, {}, u"BR"_s})->localeName(), u"pt"_s);
    EXPECT_EQ(lookupAppLocalizations(AppLocale{u"zh"_s, u"Hant"_s, u"TW"_s})->localeName(), u"zh"_s);
    EXPECT_EQ(lookupAppLocalizations(AppLocale{u"zh"_s, u"Hant"_s, u"TW"_s})->languageName(), u"简体中文"_s);
    // FAIL is reached only if the lookup returns, and the exception must quote the refused code so
    // the culprit can be told from the message.
    try {
        lookupAppLocalizations(AppLocale{u"ru"_s});
        FAIL() << "no error for ru";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("\"ru\""), std::string::npos) << e.what();
    }
}

TEST(AppLocalizationsDelegate, LoadsTheEightLanguagesInAnyRegion) {
    const AppLocalizationsDelegate delegate;
    for (const auto& code : supportedLanguages) {
        const AppLocale locale{code, {}, u"XX"_s};
        EXPECT_TRUE(delegate.isSupported(locale)) << code.toStdString();
        EXPECT_EQ(delegate.load(locale)->localeName(), code);
    }
    EXPECT_FALSE(delegate.isSupported(AppLocale{u"ru"_s}));
    // fromTag turns iw into he, which has no catalogue.
    EXPECT_FALSE(delegate.isSupported(AppLocale::fromTag(u"iw"_s)));
    EXPECT_FALSE(delegate.isSupported(AppLocale{}));
    EXPECT_FALSE(delegate.shouldReload(AppLocalizationsDelegate()));
}

// Sets environment variables for one test and puts the old values back.
class Environment {
public:
    Environment() {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            // A missing variable is kept as nullopt, apart from one set to nothing, and the value
            // is copied because unsetenv may invalidate the pointer from getenv.
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    ~Environment() {
        for (const auto& [name, value] : saved) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }
    void set(const char* name, const char* value) { setenv(name, value, 1); }

private:
    static constexpr const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

TEST(EnvironmentLocales, FollowGettextsOrder) {
    struct Case {
        const char* language;
        const char* all;
        const char* messages;
        const char* lang;
        QList<AppLocale> expected;
    };
    // LANGUAGE comes first, with empty and C entries skipped, but is ignored when the locale in
    // force is C, as in the rows with LANG=C and LC_ALL=C.UTF-8. That locale is the first one set
    // of LC_ALL, LC_MESSAGES and LANG. An empty LANGUAGE counts as unset.
    const Case cases[] = {
        {"fr_CA:en", nullptr, nullptr, "de_DE.UTF-8", tags({"fr-CA", "en"})},
        {"fr_CA::C:pt_BR", nullptr, nullptr, "de_DE.UTF-8", tags({"fr-CA", "pt-BR"})},
        {"fr_CA", nullptr, nullptr, "C", {}},
        {"fr_CA", "C.UTF-8", nullptr, "de_DE.UTF-8", {}},
        {nullptr, "it_IT.UTF-8", "ja_JP.UTF-8", "de_DE.UTF-8", tags({"it-IT"})},
        {nullptr, nullptr, "ja_JP.UTF-8", "de_DE.UTF-8", tags({"ja-JP"})},
        {"", nullptr, nullptr, "es_ES.UTF-8", tags({"es-ES"})},
        {nullptr, nullptr, nullptr, nullptr, {}},
    };
    for (const auto& c : cases) {
        Environment environment;
        for (const auto& [name, value] : {std::pair{"LANGUAGE", c.language}, std::pair{"LC_ALL", c.all},
                                          std::pair{"LC_MESSAGES", c.messages}, std::pair{"LANG", c.lang}}) {
            if (value)
                environment.set(name, value);
        }
        SCOPED_TRACE(std::string("LANGUAGE=") + (c.language ? c.language : "(unset)"));
        EXPECT_EQ(environmentLocales(), c.expected);
    }
}

// systemLocales isn't replaced here. ru has no catalogue, so the search moves on to pt_BR.
TEST(EnvironmentLocales, AreTheDefaultSystemLocales) {
    Environment environment;
    environment.set("LANGUAGE", "ru:pt_BR");
    environment.set("LANG", "ru_RU.UTF-8");
    EXPECT_EQ(resolveLocale({}), AppLocale{u"pt"_s});
}

// Widgets need an application; none of these tests needs a display.
QApplication& application() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so they have to live as long as it does;
    // static makes the one application last for the process.
    static int argc = 1;
    static char name[] = "test_app_l10n";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

TEST(L10n, GivesEachViewTheNearestProvidedCatalogue) {
    application();
    QWidget root;
    auto* panel = new QWidget(&root);
    auto* label = new QWidget(panel);
    provideAppLocalizations(&root, lookupAppLocalizations(AppLocale{u"de"_s}));
    EXPECT_EQ(l10n(label).localeName(), u"de"_s);
    // Comparing addresses shows that both lookups reach the very object provided on root, through
    // panel, and not an equal copy.
    EXPECT_EQ(&AppLocalizations::of(label), &l10n(&root));

    provideAppLocalizations(panel, lookupAppLocalizations(AppLocale{u"ja"_s}));
    EXPECT_EQ(l10n(label).localeName(), u"ja"_s);
    EXPECT_EQ(l10n(&root).localeName(), u"de"_s);

    QWidget outside;
    EXPECT_THROW(l10n(&outside), std::logic_error);
}

} // namespace
