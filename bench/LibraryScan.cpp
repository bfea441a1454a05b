// The library scan over a generated tree of 50,000 small files: the first scan's rate in files per
// second, and an unchanged rescan, which must stay under 2 seconds on the development machine.
#include "library/Library.h"

#include "engine/library/ScanTree.h"
#include "support/Fixtures.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

namespace fs = std::filesystem;

constexpr int folderCount = 500;
constexpr int filesPerFolder = 100;
constexpr int fileCount = folderCount * filesPerFolder;

struct Tree {
    Tree() {
        for (int folder = 0; folder < folderCount; ++folder) {
            const fs::path path = dir.path() / "music" / ("set" + std::to_string(folder / 50)) / std::to_string(folder);
            fs::create_directories(path);
            for (int file = 0; file < filesPerFolder; ++file) {
                const auto seed = static_cast<unsigned>(folder * filesPerFolder + file);
                qz::test::writeBytes(path / ("track" + std::to_string(file) + ".dat"),
                                     qz::test::junk(64 + seed % 1024, seed));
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
    int libraries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto library = tree().freshLibrary(++libraries);
        qz::ScanProgress progress;
        std::atomic<bool> cancel{false};
        state.ResumeTiming();
        const qz::ScanResult result = library->scan(progress, cancel);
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

} // namespace

BENCHMARK(firstScan)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(unchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
