#include "support/QtApp.h"

#include "l10n/LocaleChoice.h"
#include "skins/SkinText.h"
#include "skins/modern/EntryModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<AppLocalizations> catalogue(const char* language) {
    return lookupAppLocalizations(AppLocale{QString::fromLatin1(language)});
}

Track entry(const char* name, std::optional<int> subsong = std::nullopt) {
    const QString path = QString::fromLatin1(name);
    return {path, path, subsong};
}

// One model applied step after step shows what a model made afresh from the same step shows, and
// tells its views of a change only when something changed.
TEST(EntryModel, ShowsTheLastEntriesAppliedAndTellsOnlyOfChanges) {
    const Track a = entry("/m/chip/a.mod");
    const Track b = entry("/m/chip/b.nsf", 2);
    const Track c = entry("/m/demo/c.sid");
    const struct {
        const char* label;
        const char* language;
        std::vector<Track> entries;
        int current;
        bool told;
    } steps[] = {
        {"first", "en", {a, b, c}, 0, true},
        {"nothing changed", "en", {a, b, c}, 0, false},
        {"another current entry", "en", {a, b, c}, 1, true},
        {"another language", "ja", {a, b, c}, 1, true},
        {"nothing changed again", "ja", {a, b, c}, 1, false},
        {"other subsong", "ja", {a, b.withSubsong(0), c}, 1, true},
        {"the same entries made anew",
         "ja",
         {entry("/m/chip/a.mod"), b.withSubsong(0), entry("/m/demo/c.sid")},
         1,
         false},
        {"the same entry under another name", "ja", {a, b.withSubsong(0), Track{c.ref, "/m/other/c.sid", {}}}, 1, true},
        {"moved", "ja", {c, a, b.withSubsong(0)}, 2, true},
        {"removed", "en", {c, b.withSubsong(0)}, -1, true},
        {"emptied", "en", {}, -1, true},
    };
    modern::EntryModel model;
    bool told = false;
    const auto tell = [&] { told = true; };
    QObject::connect(&model, &QAbstractItemModel::dataChanged, tell);
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, tell);
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, tell);
    QObject::connect(&model, &QAbstractItemModel::modelReset, tell);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        const auto texts = catalogue(step.language);
        const auto isCurrent = [&](int index) { return index == step.current; };
        told = false;
        model.setEntries(*texts, step.entries, isCurrent);
        EXPECT_EQ(told, step.told);

        modern::EntryModel fresh;
        fresh.setEntries(*texts, step.entries, isCurrent);
        ASSERT_EQ(model.rowCount(), fresh.rowCount());
        for (int i = 0; i < model.rowCount(); ++i) {
            EXPECT_EQ(model.rows()[i].key, fresh.rows()[i].key) << i;
            EXPECT_TRUE(model.row(i) == fresh.row(i)) << i;
            EXPECT_EQ(model.row(i).location, trackLocation(*texts, step.entries[i])) << i;
        }
    }
}

} // namespace
