// Parse-and-play speed of the MIDI file sequencer on a dense real file, with callbacks that only
// count: what a MIDI backend pays for sequencing, synthesis excluded. And what reading a file's
// details costs, as the library scan does for every MIDI file it finds.
#include "decoders/midi/QzMidiSequencer.h"

#include "support/Fixtures.h"

#include <benchmark/benchmark.h>

namespace {

struct Counter {
    std::uint64_t events = 0;
};

qz::BW_MidiRtInterface countingTable(Counter& counter) {
    qz::BW_MidiRtInterface rt;
    rt.rtUserData = &counter;
    rt.rt_noteOn = [](void* c, std::uint8_t, std::uint8_t, std::uint8_t) { ++static_cast<Counter*>(c)->events; };
    rt.rt_noteOff = [](void* c, std::uint8_t, std::uint8_t) { ++static_cast<Counter*>(c)->events; };
    rt.rt_noteOffVel = [](void* c, std::uint8_t, std::uint8_t, std::uint8_t) { ++static_cast<Counter*>(c)->events; };
    rt.rt_noteAfterTouch = [](void* c, std::uint8_t, std::uint8_t, std::uint8_t) {
        ++static_cast<Counter*>(c)->events;
    };
    rt.rt_channelAfterTouch = [](void* c, std::uint8_t, std::uint8_t) { ++static_cast<Counter*>(c)->events; };
    rt.rt_controllerChange = [](void* c, std::uint8_t, std::uint8_t, std::uint8_t) {
        ++static_cast<Counter*>(c)->events;
    };
    rt.rt_patchChange = [](void* c, std::uint8_t, std::uint8_t) { ++static_cast<Counter*>(c)->events; };
    rt.rt_pitchBend = [](void* c, std::uint8_t, std::uint8_t, std::uint8_t) { ++static_cast<Counter*>(c)->events; };
    rt.rt_systemExclusive = [](void* c, const std::uint8_t*, std::size_t) { ++static_cast<Counter*>(c)->events; };
    return rt;
}

// One whole song per iteration: load, then tick from event to event at 48000 Hz granularity until
// the end, the way the sequenced-MIDI decoder drives it.
void parseAndPlay(benchmark::State& state) {
    const auto bytes = qz::test::readBytes(
        qz::test::fixture("openttd-openmsx/usr/share/games/openttd/baseset/openmsx/keep_on_rolling.mid"));
    Counter counter;
    const qz::BW_MidiRtInterface table = countingTable(counter);
    double songSeconds = 0;
    for (auto _ : state) {
        qz::QzMidiSequencer sequencer;
        sequencer.setInterface(&table);
        if (!sequencer.loadMIDI(bytes.data(), bytes.size())) {
            state.SkipWithError(sequencer.getErrorString().c_str());
            return;
        }
        double wait = 0;
        while (!sequencer.positionAtEnd()) {
            wait = sequencer.Tick(wait, 1.0 / 48000);
        }
        songSeconds = sequencer.timeLength();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["events"] = benchmark::Counter(static_cast<double>(counter.events), benchmark::Counter::kIsRate);
    state.counters["songs_seconds"] =
        benchmark::Counter(songSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(parseAndPlay)->Unit(benchmark::kMillisecond);

// Length, title and song count of every file of a real music set, one load each.
void readDetails(benchmark::State& state) {
    const auto folder =
        qz::test::fixture("openttd-openmsx/usr/share/games/openttd/baseset/openmsx/tttheme2.mid").parent_path();
    std::vector<std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".mid") {
            files.push_back(qz::test::readBytes(entry.path()));
        }
    }
    for (auto _ : state) {
        for (const auto& bytes : files) {
            qz::QzMidiSequencer sequencer;
            if (!sequencer.loadMIDI(bytes.data(), bytes.size())) {
                state.SkipWithError(sequencer.getErrorString().c_str());
                return;
            }
            benchmark::DoNotOptimize(sequencer.timeLength());
        }
    }
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(files.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(readDetails)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
