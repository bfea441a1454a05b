#include "SkinFixture.h"

#include "skins/OverlayHost.h"
#include "skins/modern/Aside.h"
#include "skins/modern/DialogButton.h"
#include "skins/modern/ExportDialog.h"
#include "skins/modern/LibraryPanel.h"
#include "skins/modern/PlaylistPanel.h"
#include "skins/modern/QueuePanel.h"
#include "skins/modern/ReorderableList.h"
#include "skins/modern/SettingsButton.h"
#include "skins/modern/SettingsDialog.h"
#include "skins/modern/SubsongDialog.h"

#include <QScrollArea>

using namespace qz::test;

namespace {

// The library, queue and playlist pages and the dialogs, in two languages and at a wide and a narrow
// width, grabbed for a person to look at; each page must fit the window.
class PageShots : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        const char* platforms[][2] = {{"amiga", "Amiga"}, {"nes", "NES"}, {"c64", "Commodore 64"}, {"snes", "SNES"}};
        for (int i = 0; i < 40; ++i) {
            LibraryItem item;
            item.ref = QStringLiteral("/music/Chip/tune%1.mod").arg(i);
            item.file = item.ref;
            item.name = QStringLiteral("tune%1.mod").arg(i);
            item.folder = QStringLiteral("Chip");
            item.title = i % 3 == 0 ? QStringLiteral("Song number %1 with a rather long title").arg(i) : QString();
            item.author = i % 2 == 0 ? QStringLiteral("Lizardking") : QString();
            item.format = QStringLiteral("ProTracker");
            item.platform = platforms[i % 4][0];
            item.platformName = platforms[i % 4][1];
            item.subsongs = i == 1 ? 4 : 1;
            item.duration = 60.0 + i * 7;
            item.durations = {61.0, 75.0, std::nullopt, 12.0};
            library->items.push_back(item);
        }
        library->subfolders = {{"Amiga", "Amiga", 120}, {"Demos.lha", "Demos.lha", 18}};
        library->facetCounts.platforms = {{"amiga", "Amiga", 300}, {"nes", "NES", 120}, {"c64", "Commodore 64", 80}};
        for (int i = 0; i < 15; ++i) {
            const QString name = QStringLiteral("Format%1").arg(i);
            library->facetCounts.formats.push_back({name, name, 200 - i * 9});
        }
        library->rootFolder = "/home/listener/Music";
        controller->browser().restore();
        library->scan = ScanStatus();
        controller->refresh();
        queueUp({"/music/Chip/tune0.mod", "/music/Chip/tune1.mod", "/music/Chip/tune2.mod",
                 "/music/archive.zip > Songs/inner.xm"},
                1);
        setDetails(4, "Alpha Song", 4);
        setStatus(PlaybackState::playing, 1, 4, 12.0, 90.0);
        controller->refresh();
        // The scan the restore started has ended.
        library->scan = ScanStatus();
        controller->refresh();
        mix = *controller->createPlaylist("Road trip", tracks({"/music/Chip/tune1.mod", "/music/Chip/tune3.mod"}));
        controller->setVividtone(0.4);
    }

    void save(const QString& name) {
        settle();
        EXPECT_TRUE(window->grab().save(artefactPath(QStringLiteral("modern-") + name + QStringLiteral(".png"))));
    }

    // Whether the view lies wholly inside the window.
    bool fits(QWidget* view) {
        const QRect shown(view->mapTo(window.get(), QPoint(0, 0)), view->size());
        return window->rect().contains(shown) && view->width() > 100;
    }

    void language(const QString& code) {
        provideAppLocalizations(window.get(), std::shared_ptr<const AppLocalizations>(catalogue(code)));
        controller->setLanguage(code);
        settle();
    }

    std::int64_t mix = 0;
};

TEST_F(PageShots, TheListPagesAndTheDialogsFitAtBothWidthsInBothLanguages) {
    for (const QString code : {"en", "de"}) {
        language(code);
        for (const auto& [width, height] : {std::pair{1440, 900}, std::pair{1100, 800}}) {
            const QString size = QStringLiteral("%1-%2x%3").arg(code).arg(width).arg(height);
            SCOPED_TRACE(size.toStdString());
            showAt(width, height);
            skin->state().show(modern::Section::library);
            controller->browser().openFolder(QString());
            settle();
            ASSERT_NE(skin->libraryPanel(), nullptr);
            skin->libraryPanel()->press(3, modern::LibraryList::Part::pill);
            EXPECT_TRUE(fits(skin->libraryPanel()->list()));
            save(QStringLiteral("library-") + size);

            skin->state().show(modern::Section::playlist, mix);
            settle();
            ASSERT_NE(skin->playlistPanel(), nullptr);
            EXPECT_TRUE(fits(skin->playlistPanel()->list()));
            save(QStringLiteral("playlist-") + size);

            skin->state().show(modern::Section::nowPlaying);
            settle();
            if (!skin->wide()) {
                // The queue ends the scrolling now-playing page.
                skin->narrowPage()->ensureWidgetVisible(skin->aside()->queue(), 0, 0);
            }
            settle();
            EXPECT_TRUE(fits(skin->aside()->queue()));
            if (width < 1228) {
                EXPECT_EQ(skin->aside()->queue()->list()->height(), 4 * 56) << "as high as its rows";
            }
            save(QStringLiteral("queue-") + size);

            modern::showSettings(skin, *controller);
            auto* settings = window->findChild<modern::SettingsDialog*>();
            ASSERT_NE(settings, nullptr);
            EXPECT_TRUE(fits(settings));
            save(QStringLiteral("settings-") + size);
            OverlayHost::of(settings)->dismiss();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

            modern::showExport(skin, *controller);
            auto* exporting = window->findChild<modern::ExportDialog*>();
            ASSERT_NE(exporting, nullptr);
            EXPECT_TRUE(fits(exporting));
            save(QStringLiteral("export-") + size);
            exporting->cancelButton()->press();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

} // namespace
