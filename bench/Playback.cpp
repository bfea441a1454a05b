// The real-time audio path at 48 kHz in 1024-frame blocks, reported as multiples of real time
// (seconds of audio handled per second of CPU): the Vividtone stage alone, and the whole render
// step of the player: a decoder's render, the stage, the output ring and the device taking the
// frames out again.
#include "core/AudioOutput.h"
#include "core/Decoder.h"
#include "core/Vividtone.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr std::int32_t kRate = 48000;
constexpr std::uint64_t kBlock = 1024;

void reportRealTime(benchmark::State& state) {
    state.counters["xRealTime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}

// Two detuned tones with a little noise: cheap to make, busy enough for every part of the stage.
class ToneDecoder : public qz::Decoder {
public:
    const qz::TrackInfo& info() const override { return info_; }
    void selectSubsong(std::int32_t) override {}
    std::uint64_t render(float* out, std::uint64_t frames) override {
        for (std::uint64_t i = 0; i < frames; ++i, ++frame_) {
            const double t = static_cast<double>(frame_) / kRate;
            const float noise = static_cast<float>(random_()) / static_cast<float>(random_.max()) - 0.5f;
            out[2 * i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 220 * t)) + 0.05f * noise;
            out[2 * i + 1] = static_cast<float>(0.4 * std::sin(2 * M_PI * 331 * t)) - 0.05f * noise;
        }
        return frames;
    }
    double position() const override { return static_cast<double>(frame_) / kRate; }

private:
    qz::TrackInfo info_;
    std::uint64_t frame_ = 0;
    std::minstd_rand random_{1};
};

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
