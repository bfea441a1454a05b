// The library scan over two generated music folders. The collection: 20,000 files of which 6,000 are
// real modules and MIDI files, the rest pictures, texts and junk. The mixed folder: 8,200 files,
// modules, MIDI, WAV and GBS files beside pictures, pages, odd files and files named as music that
// are not. For each it reports the first scan on one reading thread and on the scan's own number of
// them, a walk that reads every file whole (the least a first scan must do), an unchanged rescan and
// a bare walk that stats every file, which the unchanged rescan is measured against.
#include "library/Library.h"

#include "engine/library/ScanTree.h"
#include "support/Fixtures.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace {

namespace fs = std::filesystem;
using qz::test::fixture;
using Bytes = std::vector<std::uint8_t>;

struct Kind {
    const char* extension;
    int count; // files of this kind in every folder
    std::vector<Bytes> samples;
};

struct Layout {
    const char* name;
    int folders;
    std::vector<Kind> kinds; // their counts fill a folder of filesPerFolder
};

constexpr int filesPerFolder = 100;

Bytes page(unsigned seed) {
    std::string text =
        "<!DOCTYPE html>\n<html><head><title>Soundtrack notes " + std::to_string(seed) + "</title></head>\n<body>\n";
    for (unsigned line = 0; line < 20 + seed % 60; ++line) {
        text += "<p>Track " + std::to_string(line) + ": composed for the wide free levels, skip to the junk.</p>\n";
    }
    return qz::test::textBytes(text + "</body></html>\n");
}

Bytes read(const fs::path& relative) {
    return qz::test::readBytes(fixture(relative.string()));
}

// Every file of the fixture folder that holds `one`, with one of the extensions, in name order.
std::vector<Bytes> allBeside(const fs::path& one, std::initializer_list<std::string_view> extensions) {
    std::vector<fs::path> paths;
    for (const fs::directory_entry& entry : fs::directory_iterator(fixture(one.string()).parent_path())) {
        const std::string extension = entry.path().extension().string();
        if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end()) {
            paths.push_back(entry.path());
        }
    }
    std::sort(paths.begin(), paths.end());
    std::vector<Bytes> all;
    for (const fs::path& path : paths) {
        all.push_back(qz::test::readBytes(path));
    }
    return all;
}

std::vector<Bytes> joined(std::vector<std::vector<Bytes>> groups) {
    std::vector<Bytes> all;
    for (auto& group : groups) {
        std::move(group.begin(), group.end(), std::back_inserter(all));
    }
    return all;
}

const fs::path tecnoballz = "tecnoballz-data/usr/share/games/tecnoballz";
const fs::path midis = "openttd-openmsx/usr/share/games/openttd/baseset/openmsx";
const fs::path pingus = "pingus-data/usr/share/games/pingus/data";
const fs::path gemdropx = "gemdropx/usr/share/games/gemdropx/sounds";

Layout collection() {
    const std::vector<Bytes> modules = joined({
        allBeside(tecnoballz / "musics/high-score.mod", {".mod"}),
        allBeside(pingus / "music/pingus-1.it", {".it", ".s3m"}),
        allBeside(gemdropx / "citron.mod", {".mod", ".xm"}),
        {read("vor/usr/share/vor/mph.xm"), read("pathogen/usr/share/pathogen/music.s3m")},
    });
    const std::vector<Bytes> pictures = joined({
        allBeside(pingus / "images/core/buttons/info.png", {".png"}),
        allBeside(tecnoballz / "lores/paddles_1.png", {".png"}),
    });
    return {"collection",
            200,
            {
                {".mod", 15, modules},
                {".mid", 15, allBeside(midis / "tttheme2.mid", {".mid"})},
                {".png", 35, pictures},
                {".txt", 15, allBeside(tecnoballz / "texts/main_menu_en.txt", {".txt"})},
                {".dat", 20, {}},
            }};
}

Layout mixed() {
    return {"mixed",
            82,
            {
                {".mod",
                 15,
                 {read(tecnoballz / "musics/high-score.mod"), read(tecnoballz / "musics/termigator_reg-zbb.mod")}},
                {".xm", 5, {read("vor/usr/share/vor/mph.xm")}},
                {".mid", 10, {read(midis / "5432gone_redfarn.mid"), read(midis / "careless_perc_redfarn.mid")}},
                {".wav", 10, {read(tecnoballz / "sounds/rbrique1.wav"), read(tecnoballz / "sounds/ralarm.wav")}},
                {".gbs", 2, {read("gbsplay/usr/share/doc/gbsplay/examples/nightmode.gbs")}},
                {".png", 10, {read(tecnoballz / "lores/paddles_1.png"), read(tecnoballz / "lores/paddles_2.png")}},
                {".txt", 8, {read(tecnoballz / "texts/scrolltext_en.txt")}},
                {".html", 10, {}},
                {".dat", 20, {}},
                {".mp3", 5, {}},
                {".ogg", 5, {}},
            }};
}

struct Tree {
    explicit Tree(const Layout& layout) : files(layout.folders * filesPerFolder) {
        for (int folder = 0; folder < layout.folders; ++folder) {
            const fs::path path = dir.path() / "music" / ("set" + std::to_string(folder / 50)) / std::to_string(folder);
            fs::create_directories(path);
            int file = 0;
            for (const Kind& kind : layout.kinds) {
                for (int i = 0; i < kind.count; ++i, ++file) {
                    const auto seed = static_cast<unsigned>(folder * filesPerFolder + file);
                    Bytes bytes;
                    if (!kind.samples.empty()) {
                        bytes = kind.samples[seed % kind.samples.size()];
                    } else if (std::string_view(kind.extension) == ".html") {
                        bytes = page(seed);
                    } else {
                        bytes = qz::test::junk(64 + seed % 4096, seed);
                    }
                    qz::test::writeBytes(path / ("file" + std::to_string(file) + kind.extension), bytes);
                }
            }
            if (file != filesPerFolder) {
                throw std::logic_error(std::string("the kinds do not fill a folder of the ") + layout.name + " tree");
            }
        }
    }

    // A library of its own whose root is the tree, with nothing indexed yet.
    std::unique_ptr<qz::Library> freshLibrary() {
        auto library = std::make_unique<qz::Library>(dir.path() / ("library" + std::to_string(++libraries) + ".db"));
        library->setRoot(dir.path() / "music");
        return library;
    }

    qz::test::TempDir dir;
    int files;
    int libraries = 0;
};

// The tree of the first argument, written the first time it is asked for: outside any timing.
Tree& tree(const benchmark::State& state) {
    static Tree trees[] = {Tree(collection()), Tree(mixed())};
    return trees[state.range(0)];
}

void label(benchmark::State& state, Tree& files) {
    state.SetLabel(state.range(0) == 0 ? "collection" : "mixed");
    state.counters["files"] = files.files;
    state.counters["files/s"] = benchmark::Counter(files.files, benchmark::Counter::kIsIterationInvariantRate);
}

// Second argument: the reading threads, 0 for the scan's own choice. CPU is the whole process's.
void firstScan(benchmark::State& state) {
    Tree& files = tree(state);
    for (auto _ : state) {
        state.PauseTiming();
        auto library = files.freshLibrary();
        qz::ScanProgress progress;
        std::atomic<bool> cancel{false};
        state.ResumeTiming();
        const qz::ScanResult result = library->scan(progress, cancel, static_cast<std::int32_t>(state.range(1)));
        if (result.changed != files.files) {
            state.SkipWithError("the first scan did not read every file");
        }
    }
    label(state, files);
}

// The least a first scan must do: walk the tree and read every file's bytes once.
void readEveryFile(benchmark::State& state) {
    Tree& files = tree(state);
    for (auto _ : state) {
        int found = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(files.dir.path() / "music")) {
            if (entry.is_regular_file()) {
                benchmark::DoNotOptimize(qz::test::readBytes(entry.path()).size());
                ++found;
            }
        }
        if (found != files.files) {
            state.SkipWithError("the walk missed files");
        }
    }
    label(state, files);
}

void unchangedRescan(benchmark::State& state) {
    Tree& files = tree(state);
    auto library = files.freshLibrary();
    qz::ScanProgress progress;
    std::atomic<bool> cancel{false};
    library->scan(progress, cancel);
    for (auto _ : state) {
        const qz::ScanResult result = library->scan(progress, cancel);
        if (result.changed != 0 || result.files != files.files) {
            state.SkipWithError("the rescan read files again");
        }
    }
    label(state, files);
}

// The least any rescan must do: walk the tree and stat every file once.
void bareWalk(benchmark::State& state) {
    Tree& files = tree(state);
    for (auto _ : state) {
        int found = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(files.dir.path() / "music")) {
            struct stat status {};
            if (::stat(entry.path().c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
                ++found;
            }
        }
        if (found != files.files) {
            state.SkipWithError("the walk missed files");
        }
    }
    label(state, files);
}

} // namespace

// First argument: 0 the collection, 1 the mixed folder.
BENCHMARK(firstScan)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);
BENCHMARK(readEveryFile)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);
BENCHMARK(unchangedRescan)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(bareWalk)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
