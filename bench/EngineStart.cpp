// What a fresh process pays to start the engine, each run in a child process of its own so that
// nothing is loaded beforehand (bench/child/EngineChild):
// - EngineLoad: loading libquaverlark.so, as the application does before its first window;
// - EngineCreate: loading it and creating a handle (on the silent audio device: the sound system's
//   own start is not the engine's);
// - ShortExport: the whole process that exports a 33-second module to WAV through the C interface,
//   from its start to its end, as a command-line export would run.
#include "support/Fixtures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

const std::string kLibrary = std::string(QZ_BIN_DIR) + "/libquaverlark.so";

// Runs the child with the arguments; the seconds it printed, or a negative number when it failed.
double runChild(const std::string& arguments) {
    const std::string command = "QUAVERLARK_AUDIO=null exec '" + std::string(QZ_BENCH_CHILD) + "' " + arguments;
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) {
        return -1;
    }
    double seconds = -1;
    if (std::fscanf(child, "%lf", &seconds) != 1) {
        seconds = -1;
    }
    return pclose(child) == 0 ? seconds : -1;
}

void measureChild(benchmark::State& state, const std::string& step) {
    for (auto _ : state) {
        const double seconds = runChild(step + " '" + kLibrary + "'");
        if (seconds < 0) {
            state.SkipWithError("the child failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void EngineLoad(benchmark::State& state) {
    measureChild(state, "load");
}
BENCHMARK(EngineLoad)->Unit(benchmark::kMillisecond)->UseManualTime();

void EngineCreate(benchmark::State& state) {
    measureChild(state, "create");
}
BENCHMARK(EngineCreate)->Unit(benchmark::kMillisecond)->UseManualTime();

void ShortExport(benchmark::State& state) {
    const std::filesystem::path module = qz::test::fixture("pingus-data/usr/share/games/pingus/data/music/pingus-1.it");
    qz::test::TempDir dir;
    const std::string arguments =
        "export '" + kLibrary + "' '" + module.string() + "' '" + (dir.path() / "out.wav").string() + "'";
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        if (runChild(arguments) < 0) {
            state.SkipWithError("the export failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    }
}
BENCHMARK(ShortExport)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
