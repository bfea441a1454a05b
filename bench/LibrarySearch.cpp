// Search, facets and the folder listing over a library of 200,000 tracks, as the library page asks
// them while the listener types. Targets in a Release build: a word search and a two-word search in
// two platforms under 20 ms, the facets and the root's folders under 10 ms, opening a library and
// answering its first search at once, its first search a moment after opening, and its first search
// after another connection (a scan) wrote, each under 100 ms, the in-memory index under 100 MB.
#include "library/Library.h"

#include "engine/library/LibraryRows.h"
#include "support/Fixtures.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <memory>
#include <random>
#include <thread>

namespace {

constexpr int trackCount = 200000;

const char* const platforms[] = {"amiga", "pc", "c64", "playstation", "arcade", "nds", "gba", "audio"};
const char* const formats[] = {"MOD", "XM", "S3M", "IT", "SID", "PSF", "VGM", "NSF", "MIDI", "FLAC", "MP3"};

// Pronounceable made-up words, so that a search word matches a realistic share of the rows.
std::string word(std::mt19937& random) {
    static const char* const syllables[] = {"ka", "ro",  "mi",  "te", "lu",  "zan", "qui", "vor", "el", "dax",
                                            "po", "rin", "sha", "tu", "bel", "nor", "gi",  "fa",  "ul", "xo"};
    std::string text;
    const int length = 2 + static_cast<int>(random() % 3);
    for (int i = 0; i < length; ++i) {
        text += syllables[random() % std::size(syllables)];
    }
    return text;
}

struct Fixture {
    Fixture() {
        std::mt19937 random(7);
        std::vector<std::string> composers;
        for (int i = 0; i < 40; ++i) {
            composers.push_back(word(random));
        }
        qz::test::RowWriter rows(dir.path() / "library.db");
        for (int i = 0; i < trackCount; ++i) {
            // About 8,000 folders: platform, composer, game.
            const std::string folder =
                std::string(platforms[i % 8]) + "/" + composers[random() % 40] + "/" + std::to_string(random() % 25);
            const std::string ref = "/music/" + folder + "/" + std::to_string(i) + "-" + word(random) + ".dat";
            qz::LibraryTrack track = qz::test::makeTrack(ref, folder, word(random) + " " + word(random),
                                                         platforms[random() % 8], formats[random() % 11]);
            track.author = word(random);
            track.duration = 120;
            rows.add(track);
        }
        rows.commit();
        // As a library reopened after its scan: everything in the database file, nothing in the log.
        qz::exec(rows.db(), "PRAGMA wal_checkpoint(TRUNCATE)");
        // This library opened on the empty table, so its first search reads the whole index in, here.
        library.search({});
    }

    qz::test::TempDir dir;
    qz::Library library{dir.path() / "library.db"};
};

Fixture& fixture() {
    static Fixture shared;
    return shared;
}

// Built before main, so that no benchmark's time includes writing the rows.
Fixture& built = fixture();

qz::LibraryQuery query(std::string text, std::vector<std::string> platformIds = {}, std::string folder = {}) {
    qz::LibraryQuery made;
    made.text = std::move(text);
    made.platforms = std::move(platformIds);
    made.folder = std::move(folder);
    return made;
}

void search(benchmark::State& state, const qz::LibraryQuery& query) {
    std::int32_t total = 0;
    for (auto _ : state) {
        total = fixture().library.search(query).total;
    }
    state.counters["matches"] = total;
}

void facets(benchmark::State& state, const qz::LibraryQuery& query) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(fixture().library.facets(query));
    }
}

void folders(benchmark::State& state, const qz::LibraryQuery& query) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(fixture().library.folders(query));
    }
}

// Opening and searching at once, while the index is still being read. Closing is not timed: it waits
// for that reading to end.
void openAndSearch(benchmark::State& state, const qz::LibraryQuery& asked) {
    for (auto _ : state) {
        auto library = std::make_unique<qz::Library>(fixture().dir.path() / "library.db");
        benchmark::DoNotOptimize(library->search(asked));
        state.PauseTiming();
        library.reset();
        state.ResumeTiming();
    }
}

// What the library page asks the moment the library opens: the root's folders, the first page and the
// facets, of everything or of what the listener typed at once.
void openAndShowPage(benchmark::State& state, const qz::LibraryQuery& asked) {
    for (auto _ : state) {
        auto library = std::make_unique<qz::Library>(fixture().dir.path() / "library.db");
        benchmark::DoNotOptimize(library->folders(asked));
        benchmark::DoNotOptimize(library->search(asked));
        benchmark::DoNotOptimize(library->facets(asked));
        state.PauseTiming();
        library.reset();
        state.ResumeTiming();
    }
}

// The first search two seconds after opening: the index has been read since the library opened.
void searchAfterOpening(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto library = std::make_unique<qz::Library>(fixture().dir.path() / "library.db");
        std::this_thread::sleep_for(std::chrono::seconds(2));
        state.ResumeTiming();
        benchmark::DoNotOptimize(library->search(query("zanro")));
        state.PauseTiming();
        library.reset();
        state.ResumeTiming();
    }
}

// Closing a library the moment it opened, while its index is still being read.
void closeAtOpening(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto library = std::make_unique<qz::Library>(fixture().dir.path() / "library.db");
        state.ResumeTiming();
        library.reset();
    }
}

// The first search after a write to the table, as when a scan ends: the index read at opening is out
// of date and has to be read again.
void searchAfterChange(benchmark::State& state) {
    qz::test::RowWriter writer(fixture().dir.path() / "library.db");
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto library = std::make_unique<qz::Library>(fixture().dir.path() / "library.db");
        std::this_thread::sleep_for(std::chrono::seconds(2));
        benchmark::DoNotOptimize(library->search(query("zanro"))); // the preloaded index taken
        const std::string ref = "/music/added/" + std::to_string(added++) + ".dat";
        writer.add(qz::test::makeTrack(ref, "added", "zanro added"));
        writer.commit();
        state.ResumeTiming();
        benchmark::DoNotOptimize(library->search(query("zanro")));
        state.PauseTiming();
        library.reset();
        state.ResumeTiming();
    }
}

// What the index holds on the heap, its connection closed so that SQLite's page cache is not counted.
void indexMemory(benchmark::State& state) {
    double bytes = 0;
    for (auto _ : state) {
        const auto inUse = [] {
            const struct mallinfo2 info = mallinfo2();
            return static_cast<double>(info.uordblks + info.hblkhd);
        };
        const double before = inUse();
        qz::TrackIndex index;
        {
            const qz::Connection db = qz::openDatabase(fixture().dir.path() / "library.db");
            index.load(db.get());
        }
        bytes = inUse() - before;
    }
    state.counters["MB"] = bytes / 1e6;
}

} // namespace

BENCHMARK_CAPTURE(openAndSearch, word, query("zanro"))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
// A word no track holds: the whole table is read for the page as for the count.
BENCHMARK_CAPTURE(openAndSearch, noMatch, query("qqqq"))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(openAndSearch, wordInFolder, query("zanro", {}, "amiga"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(openAndSearch, twoWordsInTwoPlatforms, query("ka te", {"amiga", "c64"}))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(openAndShowPage, everything, query(""))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(openAndShowPage, twoPlatforms, query("", {"amiga", "c64"}))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(openAndShowPage, word, query("zanro"))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(searchAfterOpening)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(closeAtOpening)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(indexMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(search, word, query("zanro"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, twoWordsInTwoPlatforms, query("ka te", {"amiga", "c64"}))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(facets, everything, query(""))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(facets, word, query("zanro"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(folders, root, query(""))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(folders, platform, query("", {}, "amiga"))->Unit(benchmark::kMillisecond);

// Last: the rows it adds would change what the others read.
BENCHMARK(searchAfterChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
