// Typing in the library page's search field with 200,000 tracks in the library, on the real engine
// library: a keystroke (the field's change and the page's sync), and the search the browser runs once
// the typing stops, with the list, the facets and the folder counts it brings and the page's sync and
// paint. Target: each within one frame, 16.7 ms at 60 Hz.
#include "AppBenchmarkMain.h"

#include "core/FfiLibraryStore.h"
#include "core/FfiPlayerCore.h"
#include "embed/MessageBus.h"
#include "engine/library/LibraryRows.h"
#include "l10n/L10n.h"
#include "l10n/LocaleChoice.h"
#include "player/PlayerController.h"
#include "skins/modern/LibraryPanel.h"
#include "skins/modern/ModernSkin.h"
#include "support/Fixtures.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

constexpr int trackCount = 200000;

const char* const words[] = {"zanro", "kate",  "mivor", "lupo",  "belnor", "quidax", "shafa", "elgi",
                             "tuxo",  "rinul", "dorka", "vesta", "polka",  "amber",  "fjord", "nimbus"};
const char* const platforms[] = {"amiga", "pc", "c64", "playstation", "arcade", "nds", "gba", "audio"};
const char* const formats[] = {"MOD", "XM", "S3M", "IT", "SID", "PSF", "VGM", "NSF", "MIDI", "FLAC", "MP3"};

// The real library, except that it never scans: the made-up files are not on the disk, and a scan
// would take them out of the index.
class UnscannedStore : public LibraryStore, public SettingsStore {
public:
    explicit UnscannedStore(std::unique_ptr<FfiLibraryStore> inner) : inner_(std::move(inner)) {}

    QString root() override { return inner_->root(); }
    void setRoot(const QString& path) override { inner_->setRoot(path); }
    void startScan() override {}
    void cancelScan() override {}
    ScanStatus scanStatus() override { return {}; }
    LibraryPage search(const LibraryQuery& query, int limit, int offset) override {
        return inner_->search(query, limit, offset);
    }
    LibraryFacets facets(const LibraryQuery& query) override { return inner_->facets(query); }
    std::vector<LibraryFacet> folders(const LibraryQuery& query) override { return inner_->folders(query); }
    std::optional<LibraryItem> track(const QString& ref) override { return inner_->track(ref); }
    std::vector<PlaylistInfo> playlists() override { return inner_->playlists(); }
    std::int64_t createPlaylist(const QString& name) override { return inner_->createPlaylist(name); }
    void renamePlaylist(std::int64_t id, const QString& name) override { inner_->renamePlaylist(id, name); }
    void deletePlaylist(std::int64_t id) override { inner_->deletePlaylist(id); }
    std::int64_t queueId() override { return inner_->queueId(); }
    std::vector<Track> entries(std::int64_t id) override { return inner_->entries(id); }
    void setEntries(std::int64_t id, const std::vector<Track>& tracks) override { inner_->setEntries(id, tracks); }
    PlaylistImport importPlaylist(const QString& path) override { return inner_->importPlaylist(path); }
    void exportPlaylist(std::int64_t id, const QString& path) override { inner_->exportPlaylist(id, path); }
    void dispose() override { inner_->dispose(); }
    QString setting(const QString& key) override { return inner_->setting(key); }
    void setSetting(const QString& key, const QString& value) override { inner_->setSetting(key, value); }

private:
    std::unique_ptr<FfiLibraryStore> inner_;
};

struct Library {
    Library() {
        qputenv("APPDATA", QFile::encodeName(QString::fromStdString(profile.path().string())));
        qputenv("QUAVERLARK_CORE", QZ_BIN_DIR "/libquaverlark.so");
        qputenv("QUAVERLARK_AUDIO", "null");
        const std::filesystem::path music = profile.path() / "music";
        std::filesystem::create_directories(music);
        FfiLibraryStore::open()->setRoot(QString::fromStdString(music.string()));
        qz::test::RowWriter rows(profile.path() / "quaverlark" / "library.db");
        for (int i = 0; i < trackCount; ++i) {
            const std::string folder =
                std::string(platforms[i % 8]) + "/" + words[(i / 8) % 16] + "/" + std::to_string((i / 128) % 40);
            const std::string ref = (music / folder / (std::to_string(i) + ".dat")).string();
            qz::LibraryTrack track =
                qz::test::makeTrack(ref, folder, std::string(words[i % 16]) + " " + words[(i / 16) % 16],
                                    platforms[(i / 3) % 8], formats[i % 11]);
            track.author = words[(i / 256) % 16];
            track.duration = 150;
            rows.add(track);
        }
        rows.commit();
    }

    qz::test::TempDir profile;
};

// The library page on that library, in a window, with its first page shown.
struct Page {
    Page()
        : controller(FfiPlayerCore::open(), false, std::make_unique<UnscannedStore>(FfiLibraryStore::open()), nullptr,
                     bus.appMessenger()) {
        controller.restore();
        provideAppLocalizations(&window, lookupAppLocalizations(AppLocale{QStringLiteral("en")}));
        skin = new modern::ModernSkin(controller, &window);
        window.resize(1440, 900);
        skin->resize(window.size());
        window.show();
        skin->state().show(modern::Section::library);
        QCoreApplication::processEvents();
    }

    modern::LibraryPanel& panel() { return *skin->libraryPanel(); }

    embed::MessageBus bus;
    PlayerController controller;
    QWidget window;
    modern::ModernSkin* skin = nullptr;
};

Library& library() {
    static Library made;
    return made;
}

void Keystroke(benchmark::State& state) {
    library();
    Page page;
    int typed = 0;
    for (auto _ : state) {
        page.controller.browser().setText(QString::fromLatin1(words[typed++ % 16]).left(3));
        page.controller.refresh();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(Keystroke)->Unit(benchmark::kMillisecond);

// What runs when the 150 ms pause after the last keystroke ends.
void SearchAfterTyping(benchmark::State& state) {
    library();
    Page page;
    int typed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        page.controller.browser().setText(QString::fromLatin1(words[typed++ % 16]));
        state.ResumeTiming();
        page.controller.browser().search();
        QCoreApplication::processEvents();
    }
    state.counters["matches"] = page.controller.browser().total();
    state.counters["rows"] = page.panel().list()->model()->rowCount();
}
BENCHMARK(SearchAfterTyping)->Unit(benchmark::kMillisecond);

// The engine's share of it: the first page of rows and the counts, asked of the library directly.
void LibraryQueries(benchmark::State& state) {
    library();
    Page page;
    LibraryStore& store = *page.controller.store();
    int typed = 0;
    for (auto _ : state) {
        LibraryQuery query = page.controller.browser().query();
        query.text = QString::fromLatin1(words[typed++ % 16]);
        benchmark::DoNotOptimize(store.search(query, LibraryBrowser::pageSize));
        benchmark::DoNotOptimize(store.facets(query));
    }
}
BENCHMARK(LibraryQueries)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runAppBenchmarks(argc, argv);
}
