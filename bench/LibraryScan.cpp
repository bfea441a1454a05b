// The library scan over a generated music folder of 50,000 files: real modules, MIDI, WAV and GBS
// files beside pictures, pages, odd files and files named as music that are not. It reports the
// first scan's rate on one reading thread and on the scan's own number of them, an unchanged
// rescan, and a bare walk that stats every file, which the unchanged rescan is measured against, and
// a walk that reads every file whole, the least a first scan must do.
#include "library/Library.h"

#include "engine/library/ScanTree.h"
#include "support/Fixtures.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <array>
#include <memory>

namespace {

namespace fs = std::filesystem;
using qz::test::fixture;

constexpr int folderCount = 500;
constexpr int filesPerFolder = 100;
constexpr int fileCount = folderCount * filesPerFolder;

struct Kind {
    const char* extension;
    int count; // files of this kind in every folder
    std::vector<std::vector<std::uint8_t>> samples;
};

std::vector<std::uint8_t> page(unsigned seed) {
    std::string text =
        "<!DOCTYPE html>\n<html><head><title>Soundtrack notes " + std::to_string(seed) + "</title></head>\n<body>\n";
    for (unsigned line = 0; line < 20 + seed % 60; ++line) {
        text += "<p>Track " + std::to_string(line) + ": composed for the wide free levels, skip to the junk.</p>\n";
    }
    return qz::test::textBytes(text + "</body></html>\n");
}

std::vector<Kind> kinds() {
    const fs::path mods = "tecnoballz-data/usr/share/games/tecnoballz/musics";
    const fs::path midis = "openttd-openmsx/usr/share/games/openttd/baseset/openmsx";
    const fs::path sounds = "tecnoballz-data/usr/share/games/tecnoballz/sounds";
    const fs::path pictures = "tecnoballz-data/usr/share/games/tecnoballz/lores";
    const auto read = [](const fs::path& path) { return qz::test::readBytes(fixture(path.string())); };
    std::vector<Kind> all = {
        {".mod", 15, {read(mods / "high-score.mod"), read(mods / "termigator_reg-zbb.mod")}},
        {".xm", 5, {read("vor/usr/share/vor/mph.xm")}},
        {".mid", 10, {read(midis / "5432gone_redfarn.mid"), read(midis / "careless_perc_redfarn.mid")}},
        {".wav", 10, {read(sounds / "rbrique1.wav"), read(sounds / "ralarm.wav")}},
        {".gbs", 2, {read("gbsplay/usr/share/doc/gbsplay/examples/nightmode.gbs")}},
        {".png", 10, {read(pictures / "paddles_1.png"), read(pictures / "paddles_2.png")}},
        {".txt", 8, {read("tecnoballz-data/usr/share/games/tecnoballz/texts/scrolltext_en.txt")}},
        {".html", 10, {}},
        {".dat", 20, {}},
        {".mp3", 5, {}},
        {".ogg", 5, {}},
    };
    return all;
}

struct Tree {
    Tree() {
        const std::vector<Kind> all = kinds();
        for (int folder = 0; folder < folderCount; ++folder) {
            const fs::path path = dir.path() / "music" / ("set" + std::to_string(folder / 50)) / std::to_string(folder);
            fs::create_directories(path);
            int file = 0;
            for (const Kind& kind : all) {
                for (int i = 0; i < kind.count; ++i, ++file) {
                    const auto seed = static_cast<unsigned>(folder * filesPerFolder + file);
                    std::vector<std::uint8_t> bytes;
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
                throw std::logic_error("the kinds do not fill a folder");
            }
        }
    }

    // A library of its own whose root is the tree, with nothing indexed yet.
    std::unique_ptr<qz::Library> freshLibrary(int number) const {
        auto library = std::make_unique<qz::Library>(dir.path() / ("library" + std::to_string(number) + ".db"));
        library->setRoot(dir.path() / "music");
        return library;
    }

    qz::test::TempDir dir;
};

Tree& tree() {
    static Tree shared;
    return shared;
}

// Built before main, so that no benchmark's time includes writing the files.
Tree& built = tree();

void firstScan(benchmark::State& state) {
    static int libraries = 0; // every run a database of its own
    for (auto _ : state) {
        state.PauseTiming();
        auto library = tree().freshLibrary(++libraries);
        qz::ScanProgress progress;
        std::atomic<bool> cancel{false};
        state.ResumeTiming();
        const qz::ScanResult result = library->scan(progress, cancel, static_cast<std::int32_t>(state.range(0)));
        if (result.changed != fileCount) {
            state.SkipWithError("the first scan did not read every file");
        }
    }
    state.counters["files"] = fileCount;
    state.counters["files/s"] = benchmark::Counter(fileCount, benchmark::Counter::kIsIterationInvariantRate);
}

void unchangedRescan(benchmark::State& state) {
    auto library = tree().freshLibrary(0);
    qz::ScanProgress progress;
    std::atomic<bool> cancel{false};
    library->scan(progress, cancel);
    for (auto _ : state) {
        const qz::ScanResult result = library->scan(progress, cancel);
        if (result.changed != 0 || result.files != fileCount) {
            state.SkipWithError("the rescan read files again");
        }
    }
}

// The least any rescan must do: walk the tree and stat every file once.
void bareWalk(benchmark::State& state) {
    for (auto _ : state) {
        int files = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree().dir.path() / "music")) {
            struct stat status {};
            if (::stat(entry.path().c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
                ++files;
            }
        }
        if (files != fileCount) {
            state.SkipWithError("the walk missed files");
        }
    }
}

// The least a first scan must do: walk the tree and read every file's bytes once.
void readEveryFile(benchmark::State& state) {
    for (auto _ : state) {
        int files = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree().dir.path() / "music")) {
            if (entry.is_regular_file()) {
                benchmark::DoNotOptimize(qz::test::readBytes(entry.path()).size());
                ++files;
            }
        }
        if (files != fileCount) {
            state.SkipWithError("the walk missed files");
        }
    }
}

} // namespace

// Argument: the reading threads, 0 for the scan's own choice. CPU is the whole process's.
BENCHMARK(firstScan)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(1);
BENCHMARK(unchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(bareWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(readEveryFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);

BENCHMARK_MAIN();
