#include "decoders/midi/OplSynth.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qz {
namespace {

constexpr int kVoicesPerChip = 18;
constexpr int kDrumChannel = 9;
constexpr int kKeyOn = 0x20;
constexpr int kLeft = 0x10;
constexpr int kRight = 0x20;
constexpr int kSilent = 0x3F;
constexpr double kChipRate = 49716.0; // the OPL3's own sample rate, which its frequency numbers count in
// GENMIDI banks were voiced for a driver whose frequency table starts an octave above the standard
// one (its key 0 sounds as key 12); their note offsets and multipliers count on it.
constexpr int kBankKeyShift = 12;
constexpr std::uint64_t kBlockFrames = 512;
// Key-off and the writes before it reach the emulated chip a little later than they are made.
constexpr double kReleaseMargin = 0.05;
// An operator this far below full level gives no more output.
constexpr double kSilentDecibels = 78.0;
// A release that has fallen this far may give way to a new note rather than wake another chip.
constexpr double kFadedDecibels = 24.0;

// The first operator of each of the nine channels of a register set; its second is three further.
constexpr int kOperator[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};

// Seconds a decay or release at this rate takes over the whole 96 dB, without key scaling (the slowest
// case); rate 0 never moves.
double fallSeconds(int rate) {
    return rate == 0 ? std::numeric_limits<double>::infinity() : 39.28 / (1 << (rate - 1));
}

double attackSeconds(int rate) {
    return rate == 0 ? std::numeric_limits<double>::infinity() : 2.826 / (1 << (rate - 1));
}

// Velocity, volume and expression as level steps of 0.75 dB, each on the usual 40 log10 curve.
int attenuation(int velocity, int volume, int expression) {
    const double gain = velocity / 127.0 * volume / 127.0 * expression / 127.0;
    if (gain <= 0) {
        return kSilent;
    }
    return static_cast<int>(std::min<long>(kSilent, std::lround(-40.0 * std::log10(gain) / 0.75)));
}

} // namespace

OplSynth::OplSynth(const GenMidiBank& instruments, std::vector<std::unique_ptr<Copl>> oplChips, std::int32_t rate)
    : bank(&instruments), chips(std::move(oplChips)), sampleRate(rate), voices(chips.size() * kVoicesPerChip),
      scratch(2 * kBlockFrames) {
    reset();
}

void OplSynth::reset() {
    for (const auto& chip : chips) {
        chip->init();
        chip->setchip(1);
        chip->write(0x05, 0x01); // OPL3 mode: stereo outputs and the second register set
        chip->setchip(0);
    }
    for (std::size_t i = 0; i < channels.size(); ++i) {
        channels[i] = Channel{.enabled = channels[i].enabled};
    }
    std::fill(voices.begin(), voices.end(), Voice{});
}

void OplSynth::silence() {
    for (Voice& v : voices) {
        if (heard(v)) {
            cut(v);
        }
    }
}

void OplSynth::message(std::uint32_t packed) {
    const int channel = static_cast<int>(packed & 0x0F);
    const int data1 = static_cast<int>(packed >> 8 & 0x7F);
    const int data2 = static_cast<int>(packed >> 16 & 0x7F);
    switch (packed & 0xF0) {
    case 0x80:
        noteOff(channel, data1);
        break;
    case 0x90:
        if (data2 == 0) {
            noteOff(channel, data1);
        } else {
            noteOn(channel, data1, data2);
        }
        break;
    case 0xB0:
        controller(channel, data1, data2);
        break;
    case 0xC0:
        channels[static_cast<std::size_t>(channel)].program = data1;
        break;
    case 0xE0:
        channels[static_cast<std::size_t>(channel)].bend = data2 * 128 + data1;
        update(channel, &OplSynth::writePitch);
        break;
    default:
        break;
    }
}

void OplSynth::setChannelEnabled(int channel, bool enabled) {
    channels.at(static_cast<std::size_t>(channel)).enabled = enabled;
    if (!enabled) {
        update(channel, &OplSynth::cut);
    }
}

void OplSynth::render(float* out, std::uint64_t frames) {
    constexpr float kScale = 1.0f / 32768.0f;
    std::fill(out, out + 2 * frames, 0.0f);
    while (frames > 0) {
        const std::uint64_t n = std::min(frames, kBlockFrames);
        for (std::size_t c = 0; c < chips.size(); ++c) {
            if (!running(c)) {
                continue;
            }
            chips[c]->update(scratch.data(), static_cast<int>(n));
            for (std::uint64_t i = 0; i < 2 * n; ++i) {
                out[i] += static_cast<float>(scratch[i]) * kScale;
            }
        }
        out += 2 * n;
        frames -= n;
        clock += n;
    }
}

bool OplSynth::running(std::size_t chip) const {
    const auto first = voices.begin() + static_cast<std::ptrdiff_t>(chip * kVoicesPerChip);
    return std::any_of(first, first + kVoicesPerChip, [&](const Voice& v) { return heard(v); });
}

void OplSynth::noteOn(int channel, int key, int velocity) {
    const Channel& c = channels[static_cast<std::size_t>(channel)];
    if (!c.enabled) {
        return;
    }
    const GenMidiBank::Instrument* instrument = channel == kDrumChannel ? bank->drum(key) : &bank->melodic(c.program);
    if (instrument == nullptr) {
        return;
    }
    for (Voice& v : voices) {
        if (v.channel == channel && v.key == key && v.keyOn) {
            keyOff(v);
        }
    }
    start(allocate(), channel, key, velocity, *instrument, 0);
    if (instrument->doubleVoice) {
        start(allocate(), channel, key, velocity, *instrument, 1);
    }
}

void OplSynth::noteOff(int channel, int key) {
    const bool held = channels[static_cast<std::size_t>(channel)].sustain;
    for (Voice& v : voices) {
        if (v.channel == channel && v.key == key && v.keyOn && !v.sustained) {
            if (held) {
                v.sustained = true;
            } else {
                keyOff(v);
            }
        }
    }
}

void OplSynth::controller(int channel, int number, int value) {
    Channel& c = channels[static_cast<std::size_t>(channel)];
    switch (number) {
    case 6:
    case 38:
        if (c.parameterMsb == 0 && c.parameterLsb == 0) {
            c.bendRange = number == 6 ? value * 100 + c.bendRange % 100 : c.bendRange / 100 * 100 + std::min(value, 99);
            update(channel, &OplSynth::writePitch);
        }
        break;
    case 7:
        c.volume = value;
        update(channel, &OplSynth::writeLevels);
        break;
    case 10:
        c.pan = value;
        update(channel, &OplSynth::writePan);
        break;
    case 11:
        c.expression = value;
        update(channel, &OplSynth::writeLevels);
        break;
    case 64:
        c.sustain = value >= 64;
        if (!c.sustain) {
            releaseSustained(channel);
        }
        break;
    case 98:
    case 99: // no non-registered parameter is known, so data entries after one change nothing
        c.parameterMsb = 127;
        c.parameterLsb = 127;
        break;
    case 100:
        c.parameterLsb = value;
        break;
    case 101:
        c.parameterMsb = value;
        break;
    case 120:
        update(channel, &OplSynth::cut);
        break;
    case 121:
        resetControllers(c, channel);
        break;
    default:
        if (number >= 123) { // all notes off, and the mode changes that imply it
            releaseAll(channel);
        }
        break;
    }
}

// Volume and pan stay, as a song sets them once and resets the rest between sections.
void OplSynth::resetControllers(Channel& c, int channel) {
    c.expression = 127;
    c.bend = 8192;
    c.parameterMsb = 127;
    c.parameterLsb = 127;
    c.sustain = false;
    releaseSustained(channel);
    update(channel, &OplSynth::writeLevels);
    update(channel, &OplSynth::writePitch);
}

void OplSynth::releaseSustained(int channel) {
    for (Voice& v : voices) {
        if (v.channel == channel && v.keyOn && v.sustained) {
            keyOff(v);
        }
    }
}

void OplSynth::releaseAll(int channel) {
    for (Voice& v : voices) {
        if (v.channel == channel && v.keyOn) {
            noteOff(channel, v.key);
        }
    }
}

void OplSynth::update(int channel, void (OplSynth::*apply)(Voice&)) {
    for (Voice& v : voices) {
        if (v.channel == channel && heard(v)) {
            (this->*apply)(v);
        }
    }
}

// A voice that is free or whose release has faded, on a chip that runs anyway, lowest first so that
// the chips above drain; then a free voice that wakes another chip. When every voice is busy: the one
// released longest ago, then the one sounding longest.
OplSynth::Voice& OplSynth::allocate() {
    Voice* free = nullptr;
    Voice* oldestReleased = nullptr;
    Voice* oldestSounding = nullptr;
    for (std::size_t c = 0; c < chips.size(); ++c) {
        const bool chipRuns = running(c);
        const auto first = voices.begin() + static_cast<std::ptrdiff_t>(c * kVoicesPerChip);
        for (auto v = first; v != first + kVoicesPerChip; ++v) {
            if (chipRuns && !v->keyOn && v->fadedAt <= clock) {
                return *v;
            }
            Voice*& pick = !heard(*v) ? free : v->keyOn ? oldestSounding : oldestReleased;
            if (pick == nullptr || (pick != free && v->order < pick->order)) {
                pick = &*v;
            }
        }
    }
    return free != nullptr ? *free : oldestReleased != nullptr ? *oldestReleased : *oldestSounding;
}

void OplSynth::start(Voice& v, int channel, int key, int velocity, const GenMidiBank::Instrument& instrument,
                     int part) {
    if (v.keyOn) {
        keyOff(v); // a stolen voice: its key must drop for the new note's attack to start
    }
    v.channel = channel;
    v.key = key;
    v.instrument = &instrument;
    v.part = part;
    v.velocity = velocity;
    v.sustained = false;
    const GenMidiBank::Voice& voice = instrument.voices[static_cast<std::size_t>(part)];
    const int op = kOperator[channelOf(v)];
    for (const auto& [offset, o] : {std::pair{op, &voice.modulator}, std::pair{op + 3, &voice.carrier}}) {
        write(v, 0x20 + offset, o->characteristic);
        write(v, 0x60 + offset, o->attackDecay);
        write(v, 0x80 + offset, o->sustainRelease);
        write(v, 0xE0 + offset, o->waveform);
    }
    writeLevels(v);
    writePan(v);
    v.keyOn = true;
    v.order = events++;
    v.startedAt = clock;
    writePitch(v);
}

// A released operator falls from where its key-off left it: its total level, plus its sustain level
// once attack and decay have reached it.
void OplSynth::keyOff(Voice& v) {
    v.keyOn = false;
    v.sustained = false;
    v.order = events++;
    const Channel& c = channels[static_cast<std::size_t>(v.channel)];
    const GenMidiBank::Voice& voice = v.instrument->voices[static_cast<std::size_t>(v.part)];
    const int steps = attenuation(v.velocity, c.volume, c.expression);
    const double held = static_cast<double>(clock - v.startedAt) / sampleRate;
    double silent = 0;
    double faded = 0;
    for (const GenMidiBank::Operator* o : {&voice.carrier, &voice.modulator}) {
        if (o == &voice.modulator && (voice.feedback & 0x01) == 0) {
            break; // in FM connection the modulator is not heard by itself
        }
        if ((o->attackDecay & 0xF0) == 0) {
            continue; // never attacks, so never heard
        }
        const int sustain = o->sustainRelease >> 4;
        const double sustainDecibels = sustain == 15 ? 93.0 : 3.0 * sustain;
        const bool sustained =
            attackSeconds(o->attackDecay >> 4) + fallSeconds(o->attackDecay & 0x0F) * sustainDecibels / 96.0 <= held;
        const double below = 0.75 * std::min(kSilent, o->level + steps) + (sustained ? sustainDecibels : 0.0);
        const double left = std::max(0.0, kSilentDecibels - below);
        if (left > 0) {
            const double release = fallSeconds(o->sustainRelease & 0x0F);
            silent = std::max(silent, release * left / 96.0);
            faded = std::max(faded, release * std::min(left, kFadedDecibels) / 96.0);
        }
    }
    v.silentAt = after(silent + kReleaseMargin);
    v.fadedAt = after(faded);
    write(v, 0xB0 + channelOf(v), v.block << 2 | v.fnum >> 8);
}

std::uint64_t OplSynth::after(double seconds) const {
    if (!(seconds * sampleRate < 1e18)) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return clock + static_cast<std::uint64_t>(std::ceil(seconds * sampleRate));
}

// The fastest release on both operators, then key-off.
void OplSynth::cut(Voice& v) {
    const GenMidiBank::Voice& voice = v.instrument->voices[static_cast<std::size_t>(v.part)];
    const int op = kOperator[channelOf(v)];
    write(v, 0x80 + op, voice.modulator.sustainRelease | 0x0F);
    write(v, 0x80 + op + 3, voice.carrier.sustainRelease | 0x0F);
    keyOff(v);
    v.silentAt = after(kReleaseMargin);
    v.fadedAt = clock;
}

void OplSynth::writeLevels(Voice& v) {
    const Channel& c = channels[static_cast<std::size_t>(v.channel)];
    const GenMidiBank::Voice& voice = v.instrument->voices[static_cast<std::size_t>(v.part)];
    const int steps = attenuation(v.velocity, c.volume, c.expression);
    const int op = kOperator[channelOf(v)];
    // In FM connection the modulator shapes the tone and only the carrier sets the loudness.
    const bool additive = (voice.feedback & 0x01) != 0;
    write(v, 0x40 + op, voice.modulator.keyScale | std::min(kSilent, voice.modulator.level + (additive ? steps : 0)));
    write(v, 0x40 + op + 3, voice.carrier.keyScale | std::min(kSilent, voice.carrier.level + steps));
}

// The OPL3 can only send a channel left, right or to both, so pan falls into thirds.
void OplSynth::writePan(Voice& v) {
    const int pan = channels[static_cast<std::size_t>(v.channel)].pan;
    const int outputs = pan < 43 ? kLeft : pan > 84 ? kRight : kLeft | kRight;
    const GenMidiBank::Voice& voice = v.instrument->voices[static_cast<std::size_t>(v.part)];
    write(v, 0xC0 + channelOf(v), (voice.feedback & 0x0F) | outputs);
}

void OplSynth::writePitch(Voice& v) {
    const Channel& c = channels[static_cast<std::size_t>(v.channel)];
    const GenMidiBank::Instrument& instrument = *v.instrument;
    double note = (instrument.fixedNote ? instrument.note : v.key) + kBankKeyShift +
                  instrument.voices[static_cast<std::size_t>(v.part)].noteOffset +
                  (c.bend - 8192) / 8192.0 * c.bendRange / 100.0;
    if (v.part == 1) {
        note += (instrument.fineTune - 128) / 64.0;
    }
    // The frequency number at block 0, halved per block until it fits in ten bits.
    double number = 440.0 * std::exp2((note - 69.0) / 12.0) * (1 << 20) / kChipRate;
    int block = 0;
    while (number >= 1023.5 && block < 7) {
        number /= 2;
        ++block;
    }
    v.block = block;
    v.fnum = static_cast<int>(std::clamp<long>(std::lround(number), 0, 1023));
    const int channel = channelOf(v);
    write(v, 0xA0 + channel, v.fnum & 0xFF);
    write(v, 0xB0 + channel, (v.keyOn ? kKeyOn : 0) | v.block << 2 | v.fnum >> 8);
}

void OplSynth::write(const Voice& v, int reg, int value) {
    const auto index = static_cast<std::size_t>(&v - voices.data());
    Copl& chip = *chips[index / kVoicesPerChip];
    chip.setchip(static_cast<int>(index % kVoicesPerChip / 9));
    chip.write(reg, value);
}

} // namespace qz
