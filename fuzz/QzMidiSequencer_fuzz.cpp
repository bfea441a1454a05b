#include "support/FuzzInput.h"

#include "decoders/midi/QzMidiSequencer.h"

#include <cstdio>
#include <cstdlib>

// Bytes: the song of a file holding several, where to seek, then the file. The song is played
// through to its end with every callback set, then again from the seek target.
using qz::BW_MidiRtInterface;
using qz::QzMidiSequencer;

namespace {

constexpr double kGranule = 1.0 / 48000;
// A song longer than this many steps is played only that far: a long song is no fault.
constexpr int kMaxSteps = 200000;

struct Sink {
    std::uint64_t sum = 0;
};

void add(void* sink, std::uint64_t value) {
    static_cast<Sink*>(sink)->sum += value;
}

BW_MidiRtInterface makeInterface(Sink& sink) {
    BW_MidiRtInterface rt;
    rt.rtUserData = &sink;
    rt.rt_noteOn = [](void* s, std::uint8_t channel, std::uint8_t note, std::uint8_t velocity) {
        add(s, channel + note + velocity);
    };
    rt.rt_noteOff = [](void* s, std::uint8_t channel, std::uint8_t note) { add(s, channel + note); };
    rt.rt_noteOffVel = [](void* s, std::uint8_t channel, std::uint8_t note, std::uint8_t velocity) {
        add(s, channel + note + velocity);
    };
    rt.rt_noteAfterTouch = [](void* s, std::uint8_t channel, std::uint8_t note, std::uint8_t value) {
        add(s, channel + note + value);
    };
    rt.rt_channelAfterTouch = [](void* s, std::uint8_t channel, std::uint8_t value) { add(s, channel + value); };
    rt.rt_controllerChange = [](void* s, std::uint8_t channel, std::uint8_t number, std::uint8_t value) {
        add(s, channel + number + value);
    };
    rt.rt_patchChange = [](void* s, std::uint8_t channel, std::uint8_t program) { add(s, channel + program); };
    rt.rt_pitchBend = [](void* s, std::uint8_t channel, std::uint8_t msb, std::uint8_t lsb) {
        add(s, channel + msb + lsb);
    };
    // Every byte handed out is read, so that one outside the file shows.
    rt.rt_systemExclusive = [](void* s, const std::uint8_t* bytes, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) {
            add(s, bytes[i]);
        }
    };
    rt.rt_deviceSwitch = [](void* s, std::size_t track, const char* name, std::size_t length) {
        add(s, track);
        for (std::size_t i = 0; i < length; ++i) {
            add(s, static_cast<std::uint8_t>(name[i]));
        }
    };
    rt.rt_currentDevice = [](void*, std::size_t track) -> std::size_t { return track % 4 * 16; };
    return rt;
}

void playOn(QzMidiSequencer& sequencer, double wait) {
    for (int step = 0; step < kMaxSteps && !sequencer.positionAtEnd(); ++step) {
        wait = sequencer.Tick(wait, kGranule);
        if (!(wait >= 0)) {
            std::fprintf(stderr, "Tick answered %g\n", wait);
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qz::fuzz::FuzzInput input(data, size);
    const int song = input.take() % 4;
    const std::uint8_t seekChoice = input.take();
    const auto file = input.rest();
    Sink sink;
    const BW_MidiRtInterface rt = makeInterface(sink);
    QzMidiSequencer sequencer;
    sequencer.setInterface(&rt);
    sequencer.setSongNum(song);
    if (!sequencer.loadMIDI(file.data(), file.size())) {
        return 0;
    }
    playOn(sequencer, 0);
    playOn(sequencer, sequencer.seek(sequencer.timeLength() * seekChoice / 255.0, kGranule));
    return 0;
}
