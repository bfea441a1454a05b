// Export speed as a multiple of real time (seconds of audio written per second of wall-clock time,
// the file's writes included): 20 seconds of a tone exported to WAV and to MP3, with the Vividtone
// stage off (amount 0) and at its strongest (amount 1).
#include "ToneDecoder.h"

#include "core/Exporter.h"
#include "support/Fixtures.h"

#include <benchmark/benchmark.h>

namespace {

using qz::bench::ToneDecoder;

constexpr double kSeconds = 20;

void ExportSpeed(benchmark::State& state) {
    const bool mp3 = state.range(0) != 0;
    qz::test::TempDir dir;
    qz::ExportOptions options;
    options.outputPath = dir.path() / (mp3 ? "bench.mp3" : "bench.wav");
    options.sampleRate = ToneDecoder::kRate;
    options.amount = static_cast<float>(state.range(1)) / 100;
    options.length = kSeconds;
    for (auto _ : state) {
        ToneDecoder decoder;
        qz::exportTrack(decoder, options, {}, {});
    }
    state.counters["xRealTime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(ExportSpeed)
    ->ArgNames({"mp3", "amount"})
    ->ArgsProduct({{0, 1}, {0, 100}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
