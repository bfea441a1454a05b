// The real-time audio path at 48 kHz in 1024-frame blocks, reported as multiples of real time
// (seconds of audio handled per second of CPU): the Vividtone stage alone, and the whole render
// step of the player: a decoder's render, the stage, the output ring and the device taking the
// frames out again.
#include "ToneDecoder.h"

#include "core/AudioOutput.h"
#include "core/Vividtone.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using qz::bench::ToneDecoder;

constexpr std::int32_t kRate = ToneDecoder::kRate;
constexpr std::uint64_t kBlock = 1024;

void reportRealTime(benchmark::State& state) {
    state.counters["xRealTime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}

// A device that plays only when asked to, so the benchmark's own thread takes the frames out.
struct ManualDevice : qz::AudioDevice {
    bool start() override { return true; }
    void stop() override {}
    std::string name() const override { return "benchmark"; }
};

void VividtoneStage(benchmark::State& state) {
    qz::Vividtone stage(kRate);
    stage.setAmount(static_cast<float>(state.range(0)) / 100);
    stage.reset();
    ToneDecoder decoder;
    std::vector<float> source(2 * kBlock);
    decoder.render(source.data(), kBlock);
    std::vector<float> block(source.size());
    for (auto _ : state) {
        block = source;
        stage.process(block.data(), kBlock);
        benchmark::DoNotOptimize(block.data());
    }
    reportRealTime(state);
}
BENCHMARK(VividtoneStage)->Arg(100)->Arg(50)->Arg(0);

void RenderStep(benchmark::State& state) {
    qz::AudioCallback play;
    qz::AudioOutput output(kRate, 0.3, [&](std::int32_t, qz::AudioCallback callback) {
        play = std::move(callback);
        return std::make_unique<ManualDevice>();
    });
    qz::Vividtone stage(kRate);
    stage.setAmount(static_cast<float>(state.range(0)) / 100);
    stage.reset();
    ToneDecoder decoder;
    std::vector<float> block(2 * kBlock);
    std::vector<float> device(2 * kBlock);
    for (auto _ : state) {
        const std::uint64_t n = decoder.render(block.data(), kBlock);
        stage.process(block.data(), n);
        output.write(block.data(), n);
        play(device.data(), static_cast<std::uint32_t>(kBlock));
        benchmark::DoNotOptimize(device.data());
    }
    reportRealTime(state);
}
BENCHMARK(RenderStep)->Arg(100)->Arg(0);

} // namespace

BENCHMARK_MAIN();
