// What a PlayStation rip costs before and while it plays, on the test program's tone at 48 kHz:
// - PsfOpenToFirstFrame: opening the file as the player does and rendering its first block, the
//   wait between pressing play and the first sound;
// - PsfRender: ten seconds rendered straight after opening, as a multiple of real time;
// and the same two with UPSE called in this process, what the backend would cost without its host
// process (UPSE's own 44.1 kHz frames, neither resampled nor converted):
// - PsfInProcessOpenToFirstFrame: loading the file and running it until a block's worth of frames
//   has come;
// - PsfInProcessRender: loading it and running it for ten seconds of frames.
#include "decoders/rip/PsfDecoder.h"
#include "support/XsfFiles.h"

#include <benchmark/benchmark.h>

// UPSE's header declares C functions without saying so.
extern "C" {
#include <upse.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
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

// The tone as UPSE is to read it in this process: it loads only as much program text as the
// PS-X EXE header's size field says, which the backend fills in for its host.
const std::vector<std::uint8_t>& upseTone() {
    static const std::vector<std::uint8_t> file = [] {
        std::vector<std::uint8_t> exe = qz::test::psxExe(qz::test::program("psx-tone.bin"));
        const auto size = static_cast<std::uint32_t>(exe.size() - 0x800);
        for (int i = 0; i < 4; ++i) {
            exe[static_cast<std::size_t>(0x1C + i)] = static_cast<std::uint8_t>(size >> (8 * i));
        }
        return qz::test::makeXsf(0x01, exe);
    }();
    return file;
}

// UPSE reads the file through these, from the tone in memory.
char toneName[] = "tone.psf";

struct ToneReader {
    std::size_t position = 0;
};

void* openTone(char* path, char*) {
    return std::strcmp(path, toneName) == 0 ? std::make_unique<ToneReader>().release() : nullptr;
}

std::size_t readTone(void* destination, std::size_t size, std::size_t count, void* handle) {
    auto* reader = static_cast<ToneReader*>(handle);
    const std::vector<std::uint8_t>& bytes = upseTone();
    const std::size_t items = size == 0 ? 0 : std::min(count, (bytes.size() - reader->position) / size);
    std::memcpy(destination, bytes.data() + reader->position, items * size);
    reader->position += items * size;
    return items;
}

int seekTone(void* handle, long offset, int origin) {
    auto* reader = static_cast<ToneReader*>(handle);
    const long size = static_cast<long>(upseTone().size());
    const long target = (origin == SEEK_SET   ? 0
                         : origin == SEEK_CUR ? static_cast<long>(reader->position)
                                              : size) +
                        offset;
    if (target < 0 || target > size) {
        return -1;
    }
    reader->position = static_cast<std::size_t>(target);
    return 0;
}

int closeTone(void* handle) {
    const std::unique_ptr<ToneReader> reader(static_cast<ToneReader*>(handle));
    return 0;
}

// Frames UPSE delivered in this run, and how many it is to deliver before it is stopped.
struct Run {
    std::uint64_t frames = 0;
    std::uint64_t wanted = 0;
};

void collect(unsigned char*, long size, void* user) {
    auto* run = static_cast<Run*>(user);
    run->frames += static_cast<std::uint64_t>(std::max(size, 0L)) / 4;
    if (run->frames >= run->wanted) {
        upse_stop();
    }
}

// Loads the tone and runs it until nativeFrames frames at 44.1 kHz have come; false when UPSE
// refused it or stopped short.
bool runInProcess(std::uint64_t nativeFrames) {
    Run run{0, nativeFrames};
    upse_iofuncs_t files{openTone, readTone, seekTone, closeTone};
    upse_set_audio_callback(collect, &run);
    upse_psf_t* psf = upse_load(toneName, &files);
    if (psf == nullptr) {
        return false;
    }
    upse_execute();
    upse_free_psf_metadata(psf);
    return run.frames >= nativeFrames;
}

void PsfInProcessOpenToFirstFrame(benchmark::State& state) {
    // The native frames behind one output block at 48 kHz.
    const std::uint64_t frames = (kBlock * 44100 + kRate - 1) / kRate;
    for (auto _ : state) {
        if (!runInProcess(frames)) {
            state.SkipWithError("UPSE did not play the tone");
            return;
        }
    }
}
BENCHMARK(PsfInProcessOpenToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void PsfInProcessRender(benchmark::State& state) {
    constexpr std::uint64_t kSeconds = 10;
    for (auto _ : state) {
        if (!runInProcess(kSeconds * 44100)) {
            state.SkipWithError("UPSE did not play the tone");
            return;
        }
    }
    state.counters["xRealTime"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kSeconds), benchmark::Counter::kIsRate);
}
BENCHMARK(PsfInProcessRender)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
