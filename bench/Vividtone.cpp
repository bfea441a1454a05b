/*
 * Measures how fast the Vividtone stage processes 1024-frame stereo blocks of noise at 48 kHz,
 * with the amount at 1, 0.5 and 0.
 */
#include "core/Vividtone.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr std::int32_t kRate = 48000;
constexpr std::size_t kBlock = 1024;

std::vector<float> noiseBlock() {
    std::mt19937 generator(1);
    std::uniform_real_distribution<float> uniform(-0.7f, 0.7f);
    std::vector<float> block(2 * kBlock);
    for (float& sample : block) {
        sample = uniform(generator);
    }
    return block;
}

// Reported as a multiple of real time: seconds of 48 kHz audio processed per second of CPU.
void reportRealTime(benchmark::State& state) {
    // One iteration is 1024 / 48000 s, about 21.3 ms of audio, so 1000 iterations in 0.1 s of CPU
    // report about 213.
    state.counters["xRealTime"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate,
                                                     benchmark::Counter::kIsRate);
}

void VividtoneStage(benchmark::State& state) {
    qz::Vividtone stage(kRate);
    stage.setAmount(static_cast<float>(state.range(0)) / 100);
    stage.reset();
    const std::vector<float> source = noiseBlock();
    std::vector<float> block(source.size());
    for (auto _ : state) {
        // The stage works in place: without this copy each iteration would take in the last one's
        // output. The copy is timed too.
        block = source;
        stage.process(block.data(), kBlock);
        benchmark::DoNotOptimize(block.data());
    }
    reportRealTime(state);
}
BENCHMARK(VividtoneStage)->Arg(100)->Arg(50)->Arg(0);

} // namespace

BENCHMARK_MAIN();
