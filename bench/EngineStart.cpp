// What a fresh process pays to start the engine, each run in a child process of its own so that
// nothing is loaded beforehand (bench/child/EngineChild):
// - EngineLoad: loading libquaverlark.so, as the application does before its first window;
// - EngineCreate: loading it and creating a handle (on the silent audio device: the sound system's
//   own start is not the engine's);
// - ModuleExport: the whole process that exports a module of about 30 seconds (33.4 s) to WAV through
//   the C interface, from its start to its end, as a command-line export would run. Set QZ_PEER to
//   another program's command that renders a module to WAV beside it (for example
//   "openmpt123 --quiet --render --force") to time it on the same file in each iteration right after
//   ours: counters "peer s" and "ours/peer".
#include "support/Fixtures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// Seconds the shell command took from its start to its end, or a negative number when it failed.
double timeCommand(const std::string& command) {
    const auto began = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
        return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

void ModuleExport(benchmark::State& state) {
    qz::test::TempDir dir;
    const std::filesystem::path module = dir.path() / "module.it";
    std::filesystem::copy_file(qz::test::fixture("pingus-data/usr/share/games/pingus/data/music/pingus-1.it"), module);
    const std::string ours = "QUAVERLARK_AUDIO=null exec '" + std::string(QZ_BENCH_CHILD) + "' export '" + kLibrary +
                             "' '" + module.string() + "' '" + (dir.path() / "out.wav").string() + "' > /dev/null";
    const char* peer = std::getenv("QZ_PEER");
    double peerSeconds = 0;
    double ratios = 0;
    for (auto _ : state) {
        const double seconds = timeCommand(ours);
        if (seconds < 0) {
            state.SkipWithError("the export failed");
            return;
        }
        state.SetIterationTime(seconds);
        if (peer != nullptr && *peer != '\0') {
            const double theirs = timeCommand(std::string(peer) + " '" + module.string() + "' > /dev/null 2>&1");
            peerSeconds += theirs;
            ratios += seconds / theirs;
        }
    }
    if (peer != nullptr && *peer != '\0') {
        state.counters["peer s"] = benchmark::Counter(peerSeconds, benchmark::Counter::kAvgIterations);
        state.counters["ours/peer"] = benchmark::Counter(ratios, benchmark::Counter::kAvgIterations);
    }
}
BENCHMARK(ModuleExport)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
