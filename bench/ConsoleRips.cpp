// Console rips rendered to WAV as a multiple of real time (seconds of audio written per second of
// wall-clock time, emulation and the file's writes included): 20 seconds of the test programs'
// tones, opened from their rip as the player opens them, at 48 kHz.
#include "core/Exporter.h"
#include "decoders/rip/GsfDecoder.h"
#include "decoders/rip/PsfDecoder.h"
#include "decoders/rip/QsfDecoder.h"
#include "support/QsfFiles.h"

#include <benchmark/benchmark.h>

namespace {

constexpr double kSeconds = 20;
constexpr std::int32_t kRate = 48000;

void renderToWav(benchmark::State& state, qz::DecoderFactory& factory, const qz::SourceFile& source) {
    qz::test::TempDir dir;
    qz::ExportOptions options;
    options.outputPath = dir.path() / "bench.wav";
    options.sampleRate = kRate;
    options.length = kSeconds;
    for (auto _ : state) {
        const auto decoder = factory.open(source, qz::OutputSpec{kRate});
        qz::exportTrack(*decoder, options, {}, {});
    }
    state.counters["xRealTime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSeconds, benchmark::Counter::kIsRate);
}

void GsfToWav(benchmark::State& state) {
    qz::GsfDecoderFactory factory;
    renderToWav(state, factory, qz::SourceFile{"tones.gsf", qz::test::gbaTones(), {}});
}
BENCHMARK(GsfToWav)->Unit(benchmark::kMillisecond)->UseRealTime();

void PsfToWav(benchmark::State& state) {
    qz::PsfDecoderFactory factory;
    renderToWav(state, factory, qz::SourceFile{"tone.psf", qz::test::psxTone(), {}});
}
BENCHMARK(PsfToWav)->Unit(benchmark::kMillisecond)->UseRealTime();

void QsfToWav(benchmark::State& state) {
    qz::QsfDecoderFactory factory;
    renderToWav(state, factory, qz::SourceFile{"tones.qsf", qz::test::qsfTones(), {}});
}
BENCHMARK(QsfToWav)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
