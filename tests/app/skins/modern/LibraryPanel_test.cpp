#include "SkinFixture.h"

#include "app/skins/LibraryItemFixture.h"

#include "l10n/LocaleChoice.h"
#include "skins/TextView.h"
#include "skins/modern/Crumb.h"
#include "skins/modern/FilterChip.h"
#include "skins/modern/LibraryPanel.h"
#include "skins/modern/ScanProgress.h"
#include "skins/modern/SmallButton.h"
#include "skins/modern/SmallIconButton.h"
#include "skins/modern/TextField.h"

#include <QPointer>
#include <QScrollBar>

using namespace qz::test;

namespace {

std::vector<LibraryFacet> formats(int count) {
    std::vector<LibraryFacet> list;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("F%1").arg(i);
        list.push_back({name, name, 100 - i});
    }
    return list;
}

class LibraryPage : public SkinTest {
protected:
    // The library page on a music folder whose scan has ended, with the tracks given.
    void openLibrary(int tracks, int width = 1440) {
        scannedFolder(*library, *controller, tracks);
        showAt(width, 900);
        skin->state().show(modern::Section::library);
        settle();
        ASSERT_NE(skin->libraryPanel(), nullptr);
    }

    modern::LibraryPanel* panel() { return skin->libraryPanel(); }

    std::vector<QString> formatLabels() {
        std::vector<QString> labels;
        for (modern::FilterChip* chip : panel()->formatChips()) {
            labels.push_back(chip->label() + (chip->selected() ? "*" : ""));
        }
        return labels;
    }
};

TEST_F(LibraryPage, ShowsWhatThereIsToChooseBeforeTheList) {
    const struct {
        const char* label;
        bool store;
        QString root;
        int page;
    } cases[] = {
        {"no library", false, "", 0},
        {"no folder", true, "", 1},
        {"a folder", true, "/music", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        delete skin;
        makeController(c.store ? std::make_unique<MemoryLibrary>() : nullptr);
        if (c.store) {
            library->rootFolder = c.root;
            controller->browser().restore();
        }
        skin = new modern::ModernSkin(*controller, window.get());
        skin->show();
        showAt(1440, 900);
        skin->state().show(modern::Section::library);
        settle();
        ASSERT_NE(panel(), nullptr);
        EXPECT_EQ(panel()->unavailable()->isVisible(), c.page == 0);
        EXPECT_EQ(panel()->emptyLibrary()->isVisible(), c.page == 1);
        EXPECT_EQ(panel()->searchField()->isVisible(), c.page == 2);
    }
    EXPECT_TRUE(panel()->scanProgress()->isVisible()) << "the new folder is scanned";
    EXPECT_TRUE(panel()->stopButton()->isVisible());
    EXPECT_FALSE(panel()->rescanButton()->isVisible());
}

// Without a music folder, the hint under the title wraps over as many lines as its text needs, in every
// language and at the page widths of a wide and a narrow window.
TEST_F(LibraryPage, TheEmptyLibrarysHintShowsAllItsLines) {
    for (const QString& language : supportedLanguages) {
        SCOPED_TRACE(language.toStdString());
        const std::shared_ptr<const AppLocalizations> texts = catalogue(language);
        setHanFacesFor(language);
        provideAppLocalizations(window.get(), texts);
        controller->setLanguage(language);
        for (const int width : {1440, 960}) {
            SCOPED_TRACE(width);
            showAt(width, 800);
            skin->state().show(modern::Section::library);
            settle();
            ASSERT_NE(panel(), nullptr);
            const TextView* hint = panel()->emptyHint();
            ASSERT_TRUE(hint->isVisible());
            EXPECT_EQ(hint->text(), texts->chooseMusicFolderModern());
            EXPECT_LE(hint->width(), 460);
            const QStringList lines = hint->textPainter().lines(hint->width());
            EXPECT_GE(lines.size(), 2);
            EXPECT_GE(hint->height(), std::ceil(lines.size() * hint->textPainter().lineHeight()))
                << lines.size() << " lines";
            EXPECT_TRUE(panel()->emptyLibrary()->rect().contains(
                QRect(hint->mapTo(panel()->emptyLibrary(), QPoint(0, 0)), hint->size())));
        }
    }
    setHanFacesFor(QStringLiteral("en"));
}

// At most twelve formats show, by count, plus the selected ones; the more or fewer chip flips that.
TEST_F(LibraryPage, TheFormatChipsKeepToTheirLimitUntilAskedForAll) {
    library->facetCounts.formats = formats(14);
    openLibrary(3);
    const auto expectRow = [&](int chips, const QString& last) {
        const auto labels = formatLabels();
        ASSERT_EQ(static_cast<int>(labels.size()), chips);
        EXPECT_EQ(labels.back(), last);
    };
    expectRow(13, "2 more");
    EXPECT_EQ(panel()->moreFormatsChip()->count(), "");
    // A poll keeps the chip, so that a tap in progress reaches it.
    const QPointer<modern::FilterChip> chip = panel()->moreFormatsChip();
    controller->refresh();
    EXPECT_FALSE(chip.isNull());
    panel()->moreFormatsChip()->press();
    expectRow(15, "fewer");
    panel()->moreFormatsChip()->press();
    expectRow(13, "2 more");

    // A selected format beyond the twelve stays in sight.
    controller->browser().toggleFormat("F13");
    settle();
    expectRow(14, "1 more");
    EXPECT_EQ(formatLabels()[12], "F13*");

    // With twelve or fewer, only the flag brings the chip.
    controller->browser().toggleFormat("F13");
    library->facetCounts.formats = formats(12);
    controller->browser().search();
    settle();
    expectRow(12, "F11");
    EXPECT_FALSE(panel()->moreFormatsChip()->isVisibleTo(panel()));
}

TEST_F(LibraryPage, ASelectedFilterThatDisappearedStaysWithNoTracks) {
    library->facetCounts.formats = {{"XM", "XM", 4}, {"MOD", "MOD", 9}};
    library->facetCounts.platforms = {{"amiga", "Amiga", 13}};
    openLibrary(3);
    panel()->formatChips()[1]->press();
    panel()->platformChips()[0]->press();
    EXPECT_EQ(controller->browser().query().formats, QStringList{"XM"});
    library->facetCounts = LibraryFacets{{}, {{"MOD", "MOD", 9}}};
    controller->browser().search();
    settle();
    EXPECT_EQ(formatLabels(), (std::vector<QString>{"MOD", "XM*"}));
    EXPECT_EQ(panel()->formatChips()[1]->count(), "0");
    ASSERT_EQ(panel()->platformChips().size(), 1U);
    EXPECT_EQ(panel()->platformChips()[0]->label(), "amiga");
    EXPECT_TRUE(panel()->platformChips()[0]->selected());
}

// The next page is asked for once when the end comes near, and no more while one is on its way.
TEST_F(LibraryPage, PagesLoadOnceNearTheEnd) {
    openLibrary(450);
    modern::LibraryList* list = panel()->list();
    ASSERT_EQ(controller->browser().items().size(), 200U);
    EXPECT_EQ(list->rows().rows().back().key, "more");
    const std::size_t searches = library->searches.size();
    QScrollBar* bar = list->verticalScrollBar();
    bar->setValue(bar->maximum());
    EXPECT_TRUE(panel()->loadPending());
    bar->setValue(bar->maximum() - 1);
    bar->setValue(bar->maximum());
    EXPECT_EQ(library->searches.size(), searches) << "nothing before the frame ends";
    settle();
    EXPECT_FALSE(panel()->loadPending());
    ASSERT_EQ(library->searches.size(), searches + 1);
    EXPECT_EQ(library->searches.back().offset, 200);
    ASSERT_EQ(controller->browser().items().size(), 400U);

    bar->setValue(bar->maximum());
    settle();
    ASSERT_EQ(controller->browser().items().size(), 450U);
    EXPECT_NE(list->rows().rows().back().key, "more") << "all loaded";
    bar->setValue(bar->maximum());
    settle();
    EXPECT_EQ(library->searches.size(), searches + 2);
}

TEST_F(LibraryPage, TheListStartsAtTheTopOnANewQueryAndKeepsItsPlaceOnLoadingMore) {
    openLibrary(450);
    modern::LibraryList* list = panel()->list();
    QScrollBar* bar = list->verticalScrollBar();
    const int middle = bar->maximum() / 2;
    bar->setValue(middle);
    controller->browser().loadMore();
    settle();
    EXPECT_EQ(bar->value(), middle);
    EXPECT_EQ(list->rows().rows()[0].key, "t:/music/t0.nsf");

    controller->browser().togglePlatform("nes");
    settle();
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(LibraryPage, RowsPlayExpandAndEnqueue) {
    library->items.push_back(libraryItem(100, 3));
    library->items.back().durations = {30.0, std::nullopt, 90.0};
    library->subfolders = {{"Amiga", "Amiga", 12}, {"pack.lha", "pack.lha", 2}};
    openLibrary(2);
    modern::LibraryList* list = panel()->list();
    const auto keys = [&] {
        std::vector<QString> all;
        for (const auto& row : list->rows().rows()) {
            all.push_back(row.key);
        }
        return all;
    };
    ASSERT_EQ(keys(), (std::vector<QString>{"d:Amiga", "d:pack.lha", "t:/music/t100.nsf", "t:/music/t0.nsf",
                                            "t:/music/t1.nsf"}));
    EXPECT_TRUE(list->rows().row(1).archive);
    EXPECT_EQ(list->rows().row(2).pill, "3 subsongs");
    EXPECT_EQ(list->rows().row(3).subLine, "NSF · NES");
    EXPECT_EQ(panel()->counts()->text(), "2 folders · 3 tracks");

    panel()->press(2, modern::LibraryList::Part::pill);
    ASSERT_EQ(list->rows().rowCount(), 8);
    EXPECT_EQ(list->rows().row(3).title, "Subsong 1");
    EXPECT_EQ(list->rows().row(3).duration, "0:30");
    EXPECT_EQ(list->rows().row(4).duration, "");

    panel()->press(4, modern::LibraryList::Part::row);
    EXPECT_EQ(controller->queue().back().subsong, 1);
    settle();
    EXPECT_TRUE(list->rows().row(4).playing);
    EXPECT_TRUE(list->rows().row(2).playing) << "the track of the subsong that plays";
    EXPECT_FALSE(list->rows().row(3).playing);

    panel()->press(5, modern::LibraryList::Part::add);
    EXPECT_EQ(controller->queue().back().subsong, 2);
    panel()->press(0, modern::LibraryList::Part::row);
    EXPECT_EQ(controller->browser().query().folder, "Amiga");
    settle();
    ASSERT_EQ(panel()->crumbs().size(), 2U);
    EXPECT_EQ(panel()->crumbs()[0]->label(), "music");
    EXPECT_FALSE(panel()->crumbs()[0]->current());
    EXPECT_TRUE(panel()->crumbs()[1]->current());
    panel()->upButton()->press();
    EXPECT_EQ(controller->browser().query().folder, "");
}

} // namespace
