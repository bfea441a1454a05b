// What a PlayStation rip costs before and while it plays, on the test program's tone at 48 kHz:
// - PsfOpenToFirstFrame: opening the file as the player does and rendering its first block, the
//   wait between pressing play and the first sound;
// - PsfRender: ten seconds rendered straight after opening, as a multiple of real time.
#include "decoders/rip/PsfDecoder.h"
#include "support/XsfFiles.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr std::int32_t kRate = 48000;
constexpr std::uint64_t kBlock = 1024;

const qz::SourceFile& tone() {
    static const qz::SourceFile source{"tone.psf", qz::test::psxTone(), {}};
    return source;
}

void PsfOpenToFirstFrame(benchmark::State& state) {
    qz::PsfDecoderFactory factory;
    std::vector<float> block(2 * kBlock);
    for (auto _ : state) {
        const auto decoder = factory.open(tone(), qz::OutputSpec{kRate});
        benchmark::DoNotOptimize(decoder->render(block.data(), kBlock));
    }
}
BENCHMARK(PsfOpenToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void PsfRender(benchmark::State& state) {
    constexpr std::uint64_t kSeconds = 10;
    qz::PsfDecoderFactory factory;
    std::vector<float> block(2 * kBlock);
    for (auto _ : state) {
        const auto decoder = factory.open(tone(), qz::OutputSpec{kRate});
        for (std::uint64_t done = 0; done < kSeconds * kRate;) {
            const std::uint64_t n = decoder->render(block.data(), kBlock);
            if (n == 0) {
                state.SkipWithError("the tone ended early");
                return;
            }
            done += n;
        }
    }
    state.counters["xRealTime"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kSeconds), benchmark::Counter::kIsRate);
}
BENCHMARK(PsfRender)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
