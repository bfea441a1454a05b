/*
 * Turns the sequencer's timed callbacks into channel messages and SysEx for a backend's
 * synthesizer. While rendering, the sequencer's Tick fires the events that are due, and audio is
 * then synthesized up to the next one, so messages land between blocks of samples. While seeking,
 * the same callbacks run with seekState set: notes are dropped, and the rest is folded into a
 * summary that is sent in one burst at the target. The synthesizer must be started before any
 * message goes out, and reset before a summary is replayed onto it.
 */
#include "decoders/midi/SequencedMidiDecoder.h"

#include "core/Text.h"
#include "decoders/midi/QzMidiSequencer.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <optional>
#include <utility>

namespace qz {
namespace {

// Keeps only the channel's low nibble, because the port travels separately. Status 0x90 on channel
// 17 with note 60 and velocity 100 packs to 0x643C91, which is channel 1 of its port.
std::uint32_t message(std::uint32_t status, std::uint8_t channel, std::uint32_t data1, std::uint32_t data2 = 0) {
    return status | (channel & 0x0Fu) | (data1 & 0x7Fu) << 8 | (data2 & 0x7Fu) << 16;
}

// Whether the message starts with the pattern; -1 in the pattern matches any byte (the device id).
bool startsWith(const std::vector<std::uint8_t>& bytes, std::initializer_list<int> pattern) {
    // The loop below indexes bytes by pattern position, so a shorter message has to be refused
    // first.
    if (bytes.size() < pattern.size()) {
        return false;
    }
    std::size_t i = 0;
    for (const int expected : pattern) {
        if (expected >= 0 && bytes[i] != expected) {
            return false;
        }
        ++i;
    }
    return true;
}

// GM system on or off, GS reset, GS system mode, XG system on: the synthesizer forgets all before.
bool isReset(const std::vector<std::uint8_t>& m) {
    const std::size_t length = m.size();
    if (length >= 5 && startsWith(m, {0xF0, 0x7E, -1, 0x09})) {
        return true;
    }
    return length >= 9 && (startsWith(m, {0xF0, 0x41, -1, 0x42, 0x12, 0x40, 0x00, 0x7F}) ||
                           startsWith(m, {0xF0, 0x41, -1, 0x42, 0x12, 0x00, 0x00, 0x7F}) ||
                           startsWith(m, {0xF0, 0x43, -1, 0x4C, 0x00, 0x00, 0x7E, 0x00}));
}

// A Roland DT1 data set names its target by model, command, address and length; a later write to
// the same target makes an earlier one pointless.
std::optional<std::array<std::uint8_t, 6>> rolandAddress(const std::vector<std::uint8_t>& m) {
    if (m.size() < 10 || m[1] != 0x41 || m[4] != 0x12) {
        return std::nullopt;
    }
    // The length is part of the key so that a short write does not displace a longer one that
    // starts at the same address and covers more.
    return std::array<std::uint8_t, 6>{m[3], m[4], m[5], m[6], m[7], static_cast<std::uint8_t>(m.size() % 256)};
}

} // namespace

// Holds the sequencer together with the callback table it points to, so the two share one
// lifetime. The static functions receive the decoder as user data and reach its private members
// from there.
struct SequencedMidiDecoder::Sequence {
    QzMidiSequencer sequencer;
    BW_MidiRtInterface callbacks;
    std::vector<std::uint8_t> sysexBuffer;
    std::map<std::string, std::uint64_t> deviceNames;
    std::map<std::uint64_t, std::uint64_t> trackDevices;

    static SequencedMidiDecoder& decoder(void* self) { return *static_cast<SequencedMidiDecoder*>(self); }

    // Notes reach the synthesizer only while playing; a muted channel loses its note-ons alone, so
    // that notes already sounding still end.
    static void play(void* self, std::uint8_t channel, std::uint32_t status, std::uint8_t data1, std::uint8_t data2) {
        SequencedMidiDecoder& d = decoder(self);
        // Notes, releases and key pressure are dropped in a seek rather than recorded, so a note
        // begun before the target is not heard after it.
        if (!d.seekState) {
            d.shortMessage(d.port(channel), message(status, channel, data1, data2));
        }
    }
    static void noteOn(void* self, std::uint8_t channel, std::uint8_t note, std::uint8_t velocity) {
        // The remainder makes one mute flag cover the same channel number on all ports: channels 3
        // and 19 share flag 3.
        if (!decoder(self).muted[channel % 16]) {
            play(self, channel, 0x90, note, velocity);
        }
    }
    static void noteOff(void* self, std::uint8_t channel, std::uint8_t note) { play(self, channel, 0x80, note, 0); }
    static void noteOffVelocity(void* self, std::uint8_t channel, std::uint8_t note, std::uint8_t velocity) {
        play(self, channel, 0x80, note, velocity);
    }
    static void keyPressure(void* self, std::uint8_t channel, std::uint8_t note, std::uint8_t value) {
        play(self, channel, 0xA0, note, value);
    }
    static void channelPressure(void* self, std::uint8_t channel, std::uint8_t value) {
        decoder(self).send(channel, message(0xD0, channel, value));
    }
    static void controllerChange(void* self, std::uint8_t channel, std::uint8_t number, std::uint8_t value) {
        decoder(self).send(channel, message(0xB0, channel, number, value));
    }
    static void programChange(void* self, std::uint8_t channel, std::uint8_t program) {
        decoder(self).send(channel, message(0xC0, channel, program));
    }
    static void pitchBend(void* self, std::uint8_t channel, std::uint8_t msb, std::uint8_t lsb) {
        // The callback gives the high byte first, but a pitch bend message carries the low byte
        // first, hence the swap.
        decoder(self).send(channel, message(0xE0, channel, lsb, msb));
    }
    // Every SysEx goes to port 0, framed F0 ... F7 whatever the file stored.
    static void systemExclusive(void* self, const std::uint8_t* bytes, std::size_t length) {
        SequencedMidiDecoder& d = decoder(self);
        std::vector<std::uint8_t>& buffer = d.sequence->sysexBuffer;
        // The buffer is reused from message to message, so what a backend is given through its
        // pointer lasts only until the next SysEx.
        buffer.clear();
        // The length is tested before the first byte is read. An empty message becomes F0 F7, and
        // the buffer is never empty when back() is called below.
        if (length == 0 || bytes[0] != 0xF0) {
            buffer.push_back(0xF0);
        }
        buffer.insert(buffer.end(), bytes, bytes + length);
        if (buffer.back() != 0xF7) {
            buffer.push_back(0xF7);
        }
        if (d.seekState) {
            d.recordSystemExclusive(buffer);
        } else {
            d.systemExclusive(0, buffer.data(), buffer.size());
        }
    }
    // Device names are numbered in the order they first appear; each names a port.
    static void deviceSwitch(void* self, std::size_t track, const char* name, std::size_t length) {
        Sequence& s = *decoder(self).sequence;
        // The size is taken before the insertion, so the first name gets 0 and the second 1; a
        // name seen before keeps its number.
        const auto entry = s.deviceNames.try_emplace(std::string(name, length), s.deviceNames.size()).first;
        s.trackDevices[track] = entry->second;
    }
    static std::size_t currentDevice(void* self, std::size_t track) {
        const auto& devices = decoder(self).sequence->trackDevices;
        const auto found = devices.find(track);
        // The sequencer adds this to the channel nibble, so device 1 yields channels 16 to 31,
        // which port() divides back into port 1. A track that named no device uses 0.
        return found == devices.end() ? 0 : static_cast<std::size_t>(found->second * 16);
    }
};

// What a seek's silent replay leaves behind, to be sent once the target is reached.
struct SequencedMidiDecoder::SeekState {
    // A value of -1 means the song has not set it, and nothing is sent for it at the target. The
    // parameter selection starts at 127/127, the null parameter.
    struct ChannelState {
        ChannelState() { controllers.fill(-1); }
        std::int32_t program = -1;
        std::array<std::int32_t, 128> controllers;
        std::int32_t pitchBend = -1;
        std::int32_t pressure = -1;
        bool nrpnSelected = false;
        std::int32_t parameterMsb = 127;
        std::int32_t parameterLsb = 127;
        // nrpnSelected x 16384 + MSB x 128 + LSB -> data entry MSB and LSB; RPNs sort first
        std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> parameters;
    };

    std::array<ChannelState, 32> channelStates; // ports 0 and 1
    std::vector<std::vector<std::uint8_t>> systemExclusives;
    // Runs parallel to systemExclusives, one flag for each message; insertions and removals must
    // touch both.
    std::vector<bool> resets;
};

SequencedMidiDecoder::SequencedMidiDecoder(const SourceFile& source, const OutputSpec& spec, TrackInfo details,
                                           double tail)
    : sampleRate(spec.sampleRate), tailSeconds(tail), bytes(source.data), info_(std::move(details)),
      sequence(std::make_unique<Sequence>()) {
    BW_MidiRtInterface& rt = sequence->callbacks;
    rt.rtUserData = this;
    rt.rt_noteOn = &Sequence::noteOn;
    rt.rt_noteOff = &Sequence::noteOff;
    rt.rt_noteOffVel = &Sequence::noteOffVelocity;
    rt.rt_noteAfterTouch = &Sequence::keyPressure;
    rt.rt_channelAfterTouch = &Sequence::channelPressure;
    rt.rt_controllerChange = &Sequence::controllerChange;
    rt.rt_patchChange = &Sequence::programChange;
    rt.rt_pitchBend = &Sequence::pitchBend;
    rt.rt_systemExclusive = &Sequence::systemExclusive;
    rt.rt_deviceSwitch = &Sequence::deviceSwitch;
    rt.rt_currentDevice = &Sequence::currentDevice;
    // The table is in place before the first load. Loading fires no callback, so no virtual
    // operation of the backend is reached from this constructor.
    sequence->sequencer.setInterface(&rt);
    load(0);
    const int songs = sequence->sequencer.getSongsCount();
    info_.subsongCount = songs > 0 ? songs : 1;
}

SequencedMidiDecoder::~SequencedMidiDecoder() = default;

void SequencedMidiDecoder::load(std::int32_t song) {
    QzMidiSequencer& sequencer = sequence->sequencer;
    // The song number has to be set first, because loadMIDI reads it while parsing.
    sequencer.setSongNum(song);
    if (!sequencer.loadMIDI(bytes.data(), bytes.size())) {
        throw DecoderError(info_.backend + ": " + sequencer.getErrorString());
    }
    info_.currentSubsong = song;
    // A song without a name leaves the title already in info_.
    if (!sequencer.getMusicTitle().empty()) {
        info_.title = textToUtf8(sequencer.getMusicTitle());
    }
    info_.duration = sequencer.timeLength() + tailSeconds;
    ended = false;
    // With no wait left, the first pass of render calls Tick at once and sends the events at time
    // 0.
    wait = 0;
    elapsed = 0;
    tailFrames = static_cast<std::uint64_t>(sampleRate * tailSeconds);
    framesPlayed = 0;
    // Device numbers belong to one song; keeping them would give the next song's first name a port
    // other than 0.
    sequence->trackDevices.clear();
    sequence->deviceNames.clear();
}

void SequencedMidiDecoder::ensureStarted() {
    if (!started) {
        start();
        // Set only after start() returns, so an exception leaves the flag false and the next call
        // tries again.
        started = true;
    }
}

std::uint32_t SequencedMidiDecoder::portCount() const {
    // port() takes a remainder by this count, so it must not be 0.
    return std::max<std::uint32_t>(ports(), 1);
}

// The song is loaded first: if that throws, the synthesizer has not been reset. One that has not
// been started yet needs no reset.
void SequencedMidiDecoder::selectSubsong(std::int32_t song) {
    load(song);
    if (started) {
        reset();
    }
}

std::uint64_t SequencedMidiDecoder::render(float* out, std::uint64_t frames) {
    ensureStarted();
    const double frame = 1.0 / sampleRate;
    std::uint64_t produced = 0;
    while (produced < frames) {
        const std::uint64_t remaining = frames - produced;
        // Half a frame matches the sequencer's own rule for what is due with a granule of one
        // frame, so an event it would fire now is not postponed by another block.
        if (!ended && wait < 0.5 * frame) {
            // Tick is told the time really synthesized, not the wait it asked for, so rounding to
            // whole frames does not add up to drift.
            wait = sequence->sequencer.Tick(elapsed, frame);
            elapsed = 0;
            ended = sequence->sequencer.positionAtEnd();
        }
        std::uint64_t n = 0;
        if (ended) {
            n = std::min(remaining, tailFrames);
            if (n == 0) {
                // The tail is used up, so the caller gets fewer frames than it asked for, and 0 on
                // later calls.
                break;
            }
            tailFrames -= n;
        } else {
            // Up to the first frame boundary at or after the next event; the bias keeps rounding noise
            // just above a whole frame from adding one more.
            const double span = std::ceil(wait * sampleRate - 0.000001);
            // The comparison is made in floating point, so a very long wait is never converted to
            // an integer. The minimum of 1 guarantees that the loop advances.
            n = span >= static_cast<double>(remaining) ? remaining : span > 1 ? static_cast<std::uint64_t>(span) : 1;
        }
        synthesize(out + 2 * produced, n);
        // This can fall below zero: a wait of 100.3 frames renders 101 and leaves -0.7, which
        // makes the next pass call Tick.
        wait -= static_cast<double>(n) * frame;
        elapsed += static_cast<double>(n) * frame;
        produced += n;
    }
    framesPlayed += produced;
    return produced;
}

void SequencedMidiDecoder::seek(double seconds) {
    ensureStarted();
    reset();
    QzMidiSequencer& sequencer = sequence->sequencer;
    const double length = sequencer.timeLength();
    // Written as a comparison with 0 so that a NaN, like a negative time, becomes 0. The upper end
    // is the song plus its tail.
    const double t = std::min(seconds > 0 ? seconds : 0.0, length + tailSeconds);
    if (t >= length) {
        ended = true;
        // Past the last event only the rest of the tail is left and no state is replayed. For a
        // 100 s song with a 2 s tail, a seek to 101.5 leaves 0.5 s, or 24000 frames at 48000 Hz.
        tailFrames = static_cast<std::uint64_t>((length + tailSeconds - t) * sampleRate);
    } else {
        // From here the callbacks record instead of sending; replaySeekState ends that by taking
        // the object away.
        seekState = std::make_unique<SeekState>();
        wait = sequencer.seek(t, 1.0 / sampleRate);
        replaySeekState();
        elapsed = 0;
        ended = sequencer.positionAtEnd();
        tailFrames = static_cast<std::uint64_t>(sampleRate * tailSeconds);
    }
    framesPlayed = static_cast<std::uint64_t>(t * sampleRate);
}

double SequencedMidiDecoder::position() const {
    return static_cast<double>(framesPlayed) / sampleRate;
}

std::vector<std::string> SequencedMidiDecoder::channels() const {
    std::vector<std::string> names;
    // The list is the same whatever the number of ports, and an entry's place in it is the index
    // that setChannelMuted takes.
    for (int i = 1; i <= 16; ++i) {
        names.push_back("Canale " + std::to_string(i) + (i == 10 ? " · batteria" : ""));
    }
    return names;
}

void SequencedMidiDecoder::setChannelMuted(std::int32_t channel, bool mute) {
    // An index outside 0 to 15 throws. Unmuting sends nothing: the channel is heard again from its
    // next note-on.
    muted.at(static_cast<std::size_t>(channel)) = mute;
    if (!mute || !started) {
        return;
    }
    const auto nibble = static_cast<std::uint8_t>(channel);
    for (std::uint32_t p = 0; p < portCount(); ++p) {
        // The pedal goes first, because notes released by message 123 would otherwise keep
        // sounding under a held sustain.
        shortMessage(p, message(0xB0, nibble, 64, 0));  // sustain off
        shortMessage(p, message(0xB0, nibble, 123, 0)); // all notes off
        shortMessage(p, message(0xB0, nibble, 120, 0)); // all sound off
    }
}

void SequencedMidiDecoder::send(std::uint8_t channel, std::uint32_t msg) {
    if (seekState) {
        record(channel, msg);
    } else {
        shortMessage(port(channel), msg);
    }
}

void SequencedMidiDecoder::record(std::uint8_t channel, std::uint32_t msg) {
    // The summary covers two ports; state for channels from 32 up is not kept.
    if (channel >= seekState->channelStates.size()) {
        return;
    }
    SeekState::ChannelState& c = seekState->channelStates[channel];
    const std::int32_t data1 = (msg >> 8) & 0x7F;
    const std::int32_t data2 = (msg >> 16) & 0x7F;
    switch (msg & 0xF0) {
    case 0xB0:
        // Reset all controllers puts modulation, expression, the pedals, bend and pressure back to
        // unset. Volume, pan, bank and program are untouched by that message and stay recorded.
        if (data1 == 121) {
            for (const int number : {1, 11, 64, 65, 66, 67}) {
                c.controllers[number] = -1;
            }
            c.pitchBend = -1;
            c.pressure = -1;
        } else if (data1 == 120 || data1 >= 122) {
            // channel mode messages leave no state worth restoring
        } else if (data1 >= 98 && data1 <= 101) {
            // 98 and 99 select an NRPN, 100 and 101 an RPN, and in both pairs the odd number
            // carries the MSB.
            c.nrpnSelected = data1 <= 99;
            (data1 % 2 != 0 ? c.parameterMsb : c.parameterLsb) = data2;
        } else if (data1 == 6 || data1 == 38) {
            // 127/127 is the null selection, under which data entry has no target.
            if (c.parameterMsb == 127 && c.parameterLsb == 127) {
                break;
            }
            // NRPN 1/8 gets key 16384 + 128 + 8 = 16520. A new entry starts as a pair of zeros, so
            // a half that the song never sends is replayed as 0.
            auto& entry = c.parameters[(c.nrpnSelected ? 16384 : 0) + c.parameterMsb * 128 + c.parameterLsb];
            (data1 == 6 ? entry.first : entry.second) = data2;
        } else {
            c.controllers[data1] = data2;
        }
        break;
    case 0xC0:
        c.program = data1;
        break;
    case 0xD0:
        c.pressure = data1;
        break;
    case 0xE0:
        // Kept as one 14-bit number: LSB 0 and MSB 64 give 8192, the centre.
        c.pitchBend = data2 * 128 + data1;
        break;
    default:
        break;
    }
}

void SequencedMidiDecoder::recordSystemExclusive(const std::vector<std::uint8_t>& msg) {
    SeekState& state = *seekState;
    if (isReset(msg)) {
        // The channel states go too, since a reset wipes them in the synthesizer. The reset itself
        // is kept as the first message to replay.
        state = SeekState();
        state.systemExclusives.push_back(msg);
        state.resets.push_back(true);
        return;
    }
    if (const auto address = rolandAddress(msg)) {
        for (std::size_t i = 0; i < state.systemExclusives.size(); ++i) {
            if (!state.resets[i] && rolandAddress(state.systemExclusives[i]) == address) {
                // The older write is removed and the new one appended, so replay follows the order
                // of the latest writes. One match is enough, as each earlier write to this target
                // has already displaced its predecessor.
                state.systemExclusives.erase(state.systemExclusives.begin() + static_cast<std::ptrdiff_t>(i));
                state.resets.erase(state.resets.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
    state.systemExclusives.push_back(msg);
    state.resets.push_back(false);
}

void SequencedMidiDecoder::replaySeekState() {
    // Moving leaves seekState null, which switches the callbacks back to sending, while the local
    // pointer keeps the summary alive until the end of this function.
    const std::unique_ptr<SeekState> state = std::move(seekState);
    // SysEx goes out before the channel state, because a reset sent later would erase it. A reset
    // is given a further 0.2 s to take effect.
    for (std::size_t i = 0; i < state->systemExclusives.size(); ++i) {
        const std::vector<std::uint8_t>& m = state->systemExclusives[i];
        systemExclusive(0, m.data(), m.size());
        pace(m.size(), state->resets[i] ? 0.2 : 0.0);
    }
    for (std::size_t i = 0; i < state->channelStates.size() && i / 16 < portCount(); ++i) {
        const SeekState::ChannelState& c = state->channelStates[i];
        // Entry 17 is channel 1 of port 1.
        const auto p = static_cast<std::uint32_t>(i / 16);
        const auto n = static_cast<std::uint8_t>(i % 16);
        std::uint64_t sent = 0;
        const auto put = [&](std::uint32_t m) {
            shortMessage(p, m);
            ++sent;
        };
        const auto controller = [&](std::int32_t number, std::int32_t value) {
            put(message(0xB0, n, static_cast<std::uint32_t>(number), static_cast<std::uint32_t>(value)));
        };
        // Bank select has to precede the program change, which is what makes a synthesizer apply
        // the chosen bank.
        for (const int number : {0, 32}) {
            if (c.controllers[number] >= 0) {
                controller(number, c.controllers[number]);
            }
        }
        if (c.program >= 0) {
            put(message(0xC0, n, static_cast<std::uint32_t>(c.program)));
        }
        for (int number = 1; number <= 119; ++number) {
            // The bank halves were sent above; data entry and parameter selection go out below as
            // complete groups, where their order matters.
            const bool replayed = number != 6 && number != 32 && number != 38 && (number < 96 || number > 101);
            if (replayed && c.controllers[number] >= 0) {
                controller(number, c.controllers[number]);
            }
        }
        for (const auto& [key, value] : c.parameters) {
            const bool nrpn = key >= 16384;
            // Undoes the key built by record: 16520 / 128 % 128 is 1 and 16520 % 128 is 8, sent as
            // NRPN 1/8. The selection must come before its data entry.
            controller(nrpn ? 99 : 101, key / 128 % 128);
            controller(nrpn ? 98 : 100, key % 128);
            controller(6, value.first);
            controller(38, value.second);
        }
        // Ends on the null parameter, so that a stray data entry later does not change the
        // parameter sent last.
        if (!c.parameters.empty()) {
            controller(101, 127);
            controller(100, 127);
        }
        if (c.pitchBend >= 0) {
            put(message(0xE0, n, static_cast<std::uint32_t>(c.pitchBend % 128),
                        static_cast<std::uint32_t>(c.pitchBend / 128)));
        }
        if (c.pressure >= 0) {
            put(message(0xD0, n, static_cast<std::uint32_t>(c.pressure)));
        }
        if (sent > 0) {
            // Counts three bytes a message, which is the most a channel message takes.
            pace(3 * sent, 0.0);
        }
    }
}

} // namespace qz
