#include "decoders/chip/MdxDriver.h"

#include <algorithm>
#include <cmath>

namespace qz::mdx {
namespace {

constexpr std::size_t kVoiceBytes = 27;
// A track that needs more commands than this for one tick never gets to its next note.
constexpr std::uint32_t kCommandsPerTick = 65536;
// Commands a whole song may take: a song that keeps the driver busy beyond it is over there.
constexpr std::uint64_t kCommandBudget = std::uint64_t{1} << 26;
constexpr std::int32_t kTopPitch = 96 * 64 - 1;
// The YM2151's note codes of the twelve semitones from C#.
constexpr std::array<std::uint8_t, 12> kNoteCodes = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
// Which of the records' operators M1, M2, C1, C2 are heard, by algorithm.
constexpr std::array<std::uint8_t, 8> kCarriers = {8, 8, 8, 8, 12, 14, 14, 15};
// ADPCM sample rates of the frequency settings: 8 MHz or 4 MHz over 1024, 768 or 512.
constexpr std::array<double, 5> kAdpcmRates = {3906.25, 5208.333333333333, 7812.5, 10416.666666666666, 15625.0};
// One ADPCM voice at full scale is as loud as one FM channel at full scale.
constexpr float kAdpcmLevel = 0.25f;

std::int32_t signed16(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(high << 8 | low));
}

// An LFO's offset at its phase, then one tick on: saw, square or triangle over four quarters.
std::int32_t lfoStep(auto& lfo) {
    if (!lfo.on || lfo.period == 0) {
        return 0;
    }
    const std::int64_t a = lfo.amplitude;
    const std::int64_t quarter = lfo.period;
    const std::int64_t phase = lfo.phase;
    lfo.phase = (lfo.phase + 1) % (4 * lfo.period);
    switch (lfo.waveform) {
    case 1:
        return static_cast<std::int32_t>(phase < 2 * quarter ? a : -a);
    case 2: {
        const std::int64_t r = phase % quarter;
        switch (phase / quarter) {
        case 0:
            return static_cast<std::int32_t>(a * r / quarter);
        case 1:
            return static_cast<std::int32_t>(a - a * r / quarter);
        case 2:
            return static_cast<std::int32_t>(-a * r / quarter);
        default:
            return static_cast<std::int32_t>(-a + a * r / quarter);
        }
    }
    default:
        return static_cast<std::int32_t>(-a + 2 * a * phase / (4 * quarter));
    }
}

} // namespace

MdxDriver::MdxDriver(std::span<const std::uint8_t> song, const Header& header, std::shared_ptr<const Pdx> pdx,
                     std::int32_t loops)
    : song_(song.begin(), song.end()), voices_(header.voices), pdx_(std::move(pdx)), loops_(loops), opm_(kOpmClock),
      budget_(kCommandBudget) {
    for (const std::size_t start : header.tracks) {
        Track track;
        track.pos = start;
        tracks_.push_back(track);
    }
}

bool MdxDriver::step() {
    if (over_) {
        return false;
    }
    for (std::size_t t = 0; t < tracks_.size(); ++t) {
        tickTrack(t);
    }
    const bool done = std::all_of(tracks_.begin(), tracks_.end(), [this](const Track& t) { return finished(t); });
    const bool stuck = std::all_of(tracks_.begin(), tracks_.end(), [](const Track& t) { return t.ended || t.waiting; });
    over_ = done || stuck || budget_ == 0;
    return !over_;
}

bool MdxDriver::finished(const Track& track) const {
    return track.ended || track.passes >= loops_;
}

void MdxDriver::render(float* out, std::uint64_t frames) {
    opm_.render(out, frames);
    for (chips::Msm6258& voice : adpcm_) {
        if (voice.playing()) {
            voice.mix(out, frames);
        }
    }
    for (std::uint64_t i = 0; i < 2 * frames; ++i) {
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
    }
}

void MdxDriver::setMuted(std::uint32_t mask) {
    const std::uint32_t silenced = mask & ~muted_;
    muted_ = mask;
    for (std::size_t t = 0; t < tracks_.size(); ++t) {
        if (((silenced >> t) & 1) == 0) {
            continue;
        }
        if (pcm(t)) {
            adpcm_[t - 8].stop();
        } else {
            opm_.write(0x08, static_cast<std::uint8_t>(t));
        }
        tracks_[t].keyed = false;
    }
}

void MdxDriver::tickTrack(std::size_t t) {
    Track& track = tracks_[t];
    if (track.ended || track.waiting) {
        return;
    }
    if (track.left == 0) {
        interpret(t);
        if (track.ended || track.waiting || track.left == 0) {
            return;
        }
    }
    if (track.lfoWait > 0) {
        --track.lfoWait;
    } else {
        track.pitchWobble = lfoStep(track.pitchLfo);
        track.volumeWobble = lfoStep(track.volumeLfo);
    }
    if (track.note >= 0) {
        track.slide += track.slideRate;
        updatePitch(t, track, false);
        updateVolume(t, track, false);
    }
    --track.left;
    if (track.gate > 0 && --track.gate == 0 && !track.tie) {
        keyOff(t, track);
    }
    if (track.delay > 0 && --track.delay == 0 && track.left > 0) {
        keyOn(t, track);
    }
}

void MdxDriver::interpret(std::size_t t) {
    Track& track = tracks_[t];
    std::uint32_t count = 0;
    while (!track.ended && !track.waiting && track.left == 0) {
        if (++count > kCommandsPerTick || budget_ == 0 || !command(t, track)) {
            if (track.keyed) {
                keyOff(t, track);
            }
            track.ended = true;
        }
        budget_ = budget_ == 0 ? 0 : budget_ - 1;
    }
}

// One command at the track's position; false when it is the track's end, runs past the song or is
// not one of the set.
bool MdxDriver::command(std::size_t t, Track& track) {
    const std::size_t size = song_.size();
    const std::size_t at = track.pos;
    const auto has = [&](std::size_t n) { return at + n <= size; };
    if (!has(1)) {
        return false;
    }
    const std::uint8_t c = song_[at];
    if (c < 0x80) {
        track.pos = at + 1;
        if (track.keyed && !track.tie) {
            keyOff(t, track);
        }
        track.tie = false;
        track.left = c + 1u;
        track.gate = 0;
        track.delay = 0;
        return true;
    }
    if (c < 0xE0) {
        if (!has(2)) {
            return false;
        }
        track.pos = at + 2;
        startNote(t, track, c - 0x80, song_[at + 1] + 1u);
        return true;
    }
    // Commands with one byte, two bytes and a 16-bit word after them.
    const std::size_t length =
        c == 0xF7 || c == 0xFA || c == 0xF9 || c == 0xEE || c == 0xE8                                          ? 1
        : c == 0xFE || c == 0xF6 || c == 0xF5 || c == 0xF4 || c == 0xF3 || c == 0xF2 || c == 0xF1 || c == 0xE7 ? 3
                                                                                                               : 2;
    if (!has(length)) {
        return false;
    }
    const std::uint8_t a = length > 1 ? song_[at + 1] : 0;
    const std::uint8_t b = length > 2 ? song_[at + 2] : 0;
    const std::size_t after = at + length;
    track.pos = after;
    const auto jump = [&](std::int32_t offset) -> std::size_t {
        const auto target = static_cast<std::int64_t>(after) + offset;
        return target < 0 || target >= static_cast<std::int64_t>(size) ? SIZE_MAX : static_cast<std::size_t>(target);
    };
    switch (c) {
    case 0xFF:
        tempo_ = a;
        return true;
    case 0xFE:
        if (!pcm(t)) {
            opm_.write(a, b);
        }
        return true;
    case 0xFD:
        setVoice(t, track, a);
        return true;
    case 0xFC:
        track.pan = a & 3;
        if (!pcm(t)) {
            const std::uint8_t connection = track.voice >= 0 ? song_[static_cast<std::size_t>(track.voice) + 1] : 0;
            opm_.write(0x20 + static_cast<int>(t), static_cast<std::uint8_t>(track.pan << 6 | (connection & 0x3F)));
        }
        updateVolume(t, track, true);
        return true;
    case 0xFB:
        track.volume = a;
        updateVolume(t, track, true);
        return true;
    case 0xFA:
        track.volume = track.volume < 0x80 ? std::max(0, track.volume - 1) : std::max(0x80, track.volume - 1);
        updateVolume(t, track, true);
        return true;
    case 0xF9:
        track.volume = track.volume < 0x80 ? std::min(15, track.volume + 1) : std::min(0xFF, track.volume + 1);
        updateVolume(t, track, true);
        return true;
    case 0xF8:
        track.quantize = a;
        return true;
    case 0xF7:
        track.tieNext = true;
        return true;
    case 0xF6:
        song_[at + 2] = a;
        return true;
    case 0xF5: {
        const std::size_t body = jump(signed16(a, b));
        if (body == SIZE_MAX || body == 0) {
            return false;
        }
        std::uint8_t& counter = song_[body - 1];
        if (counter > 1) {
            --counter;
            track.pos = body;
        }
        return true;
    }
    case 0xF4: {
        // The escape lands just after the repeat's end, whose own offset leads to the counter.
        const std::size_t exit = jump(signed16(a, b));
        if (exit == SIZE_MAX || exit < 3 || song_[exit - 3] != 0xF5) {
            return true;
        }
        const auto body = static_cast<std::int64_t>(exit) + signed16(song_[exit - 2], song_[exit - 1]);
        if (body >= 1 && body < static_cast<std::int64_t>(size) && song_[static_cast<std::size_t>(body) - 1] == 1) {
            track.pos = exit;
        }
        return true;
    }
    case 0xF3:
        track.detune = signed16(a, b);
        return true;
    case 0xF2:
        track.portamento = signed16(a, b);
        return true;
    case 0xF1: {
        const std::int32_t offset = signed16(a, b);
        const std::size_t target = offset == 0 ? SIZE_MAX : jump(offset);
        if (target == SIZE_MAX) {
            return false;
        }
        ++track.passes;
        track.pos = target;
        return true;
    }
    case 0xF0:
        track.keyOnDelay = a;
        return true;
    case 0xEF:
        if (a < tracks_.size()) {
            tracks_[a].waiting = false;
        }
        return true;
    case 0xEE:
        track.waiting = true;
        return true;
    case 0xED:
        if (pcm(t)) {
            if (a < kAdpcmRates.size()) {
                track.frequency = a;
            }
        } else {
            opm_.write(0x0F, (a & 0x80) != 0 ? static_cast<std::uint8_t>(0x80 | (a & 0x1F)) : 0);
        }
        return true;
    case 0xEC:
    case 0xEB: {
        Lfo& lfo = c == 0xEC ? track.pitchLfo : track.volumeLfo;
        if (a == 0x80 || a == 0x81) {
            lfo.on = a == 0x81;
            return true;
        }
        if (!has(6)) {
            return false;
        }
        lfo = {true, static_cast<std::uint8_t>(a & 3), static_cast<std::uint32_t>(song_[at + 2] << 8 | song_[at + 3]),
               signed16(song_[at + 4], song_[at + 5]), 0};
        track.pos = at + 6;
        return true;
    }
    case 0xEA: {
        const int channel = static_cast<int>(t);
        if (a == 0x80 || a == 0x81) {
            track.opmLfoOn = a == 0x81;
        } else {
            if (!has(6)) {
                return false;
            }
            track.pos = at + 6;
            if (!pcm(t)) {
                opm_.write(0x1B, a & 3);
                opm_.write(0x18, song_[at + 2]);
                opm_.write(0x19, song_[at + 4] & 0x7F);
                opm_.write(0x19, static_cast<std::uint8_t>(song_[at + 3] | 0x80));
            }
            track.opmLfo = song_[at + 5];
            track.opmLfoSync = (a & 0x40) != 0;
            track.opmLfoOn = true;
        }
        if (!pcm(t)) {
            opm_.write(0x38 + channel, track.opmLfoOn ? track.opmLfo : 0);
        }
        return true;
    }
    case 0xE9:
        track.lfoDelay = a;
        return true;
    case 0xE8:
    case 0xE7: // fading out is the player's matter
        return true;
    default:
        return false;
    }
}

void MdxDriver::startNote(std::size_t t, Track& track, std::int32_t note, std::uint32_t length) {
    const bool tied = track.tie && track.keyed;
    if (track.keyed && !tied) {
        keyOff(t, track);
    }
    track.tie = track.tieNext;
    track.tieNext = false;
    track.left = length;
    track.note = note;
    track.slide = 0;
    track.slideRate = track.portamento;
    track.portamento = 0;
    if (track.quantize <= 8) {
        track.gate = std::max<std::uint32_t>(1, length * std::max<std::uint8_t>(track.quantize, 1) / 8);
    } else {
        // A fine gate cuts its count of ticks off the note's end.
        const std::uint32_t cut = 256u - track.quantize;
        track.gate = length > cut ? length - cut : 1;
    }
    if (!tied) {
        track.pitchLfo.phase = 0;
        track.volumeLfo.phase = 0;
        track.pitchWobble = 0;
        track.volumeWobble = 0;
        track.lfoWait = track.lfoDelay;
    }
    updatePitch(t, track, true);
    updateVolume(t, track, true);
    track.delay = 0;
    if (tied) {
        return;
    }
    if (track.keyOnDelay == 0) {
        keyOn(t, track);
    } else {
        track.delay = track.keyOnDelay;
    }
}

void MdxDriver::keyOn(std::size_t t, Track& track) {
    if (((muted_ >> t) & 1) != 0) {
        return;
    }
    track.keyed = true;
    if (pcm(t)) {
        const auto sample = static_cast<std::size_t>(track.note);
        if (pdx_ && sample < Pdx::kSamples && pdx_->samples[sample].size > 0) {
            const PdxSample& entry = pdx_->samples[sample];
            adpcm_[t - 8].start(pdx_->bytes.data() + entry.offset, entry.size,
                                kAdpcmRates[track.frequency] / static_cast<double>(kRate));
            updateVolume(t, track, true);
        }
        return;
    }
    if (track.opmLfoOn && track.opmLfoSync) {
        opm_.write(0x01, 0x02);
        opm_.write(0x01, 0x00);
    }
    const std::uint8_t slots = track.voice >= 0 ? song_[static_cast<std::size_t>(track.voice) + 2] & 0x0F : 0x0F;
    opm_.write(0x08, static_cast<std::uint8_t>(slots << 3 | t));
}

// ADPCM samples play to their end whatever the gate says.
void MdxDriver::keyOff(std::size_t t, Track& track) {
    track.keyed = false;
    if (!pcm(t)) {
        opm_.write(0x08, static_cast<std::uint8_t>(t));
    }
}

void MdxDriver::setVoice(std::size_t t, Track& track, std::uint8_t id) {
    if (pcm(t)) {
        return;
    }
    for (std::size_t at = voices_; at + kVoiceBytes <= song_.size(); at += kVoiceBytes) {
        if (song_[at] != id) {
            continue;
        }
        track.voice = static_cast<std::int32_t>(at);
        const int channel = static_cast<int>(t);
        opm_.write(0x20 + channel, static_cast<std::uint8_t>(track.pan << 6 | (song_[at + 1] & 0x3F)));
        for (int op = 0; op < 4; ++op) {
            const std::size_t field = at + 3 + static_cast<std::size_t>(op);
            const int reg = 8 * op + channel;
            opm_.write(0x40 + reg, song_[field]);
            opm_.write(0x60 + reg, song_[field + 4]); // the heard operators get the volume below
            opm_.write(0x80 + reg, song_[field + 8]);
            opm_.write(0xA0 + reg, song_[field + 12]);
            opm_.write(0xC0 + reg, song_[field + 16]);
            opm_.write(0xE0 + reg, song_[field + 20]);
        }
        updateVolume(t, track, true);
        return;
    }
}

void MdxDriver::updatePitch(std::size_t t, Track& track, bool force) {
    if (pcm(t) || track.note < 0) {
        return;
    }
    const std::int64_t fine = static_cast<std::int64_t>(track.slide) + track.pitchWobble;
    const auto pitch =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(track.note * 64 + track.detune + (fine >> 8), 0, kTopPitch));
    if (!force && pitch == track.writtenPitch) {
        return;
    }
    track.writtenPitch = pitch;
    const int semitone = pitch >> 6;
    const int channel = static_cast<int>(t);
    opm_.write(0x28 + channel,
               static_cast<std::uint8_t>((semitone / 12) << 4 | kNoteCodes[static_cast<std::size_t>(semitone % 12)]));
    opm_.write(0x30 + channel, static_cast<std::uint8_t>((pitch & 63) << 2));
}

std::int32_t MdxDriver::attenuation(const Track& track) const {
    if (track.volume >= 0x80) {
        return 127 - (track.volume & 0x7F);
    }
    // Two decibels a step below a loudest setting 1.5 dB down, in the YM2151's 0.75 dB steps.
    const std::int32_t down = 15 - std::clamp(track.volume, 0, 15);
    return 2 + (down * 8 + 2) / 3;
}

void MdxDriver::updateVolume(std::size_t t, Track& track, bool force) {
    const std::int32_t depth = std::abs(track.volumeLfo.amplitude);
    const std::int32_t total = attenuation(track) + (track.volumeLfo.on ? (depth + track.volumeWobble) / 2 : 0);
    if (!force && total == track.writtenAttenuation) {
        return;
    }
    track.writtenAttenuation = total;
    if (pcm(t)) {
        const auto gain = static_cast<float>(kAdpcmLevel * std::pow(10.0, -0.75 * total / 20.0));
        adpcm_[t - 8].setGains((track.pan & 1) != 0 ? gain : 0.0f, (track.pan & 2) != 0 ? gain : 0.0f);
        return;
    }
    if (track.voice < 0) {
        return;
    }
    const auto at = static_cast<std::size_t>(track.voice);
    const std::uint8_t carriers = kCarriers[song_[at + 1] & 7];
    for (int op = 0; op < 4; ++op) {
        if (((carriers >> op) & 1) == 0) {
            continue;
        }
        const std::int32_t level = std::min(127, (song_[at + 7 + static_cast<std::size_t>(op)] & 0x7F) + total);
        opm_.write(0x60 + 8 * op + static_cast<int>(t), static_cast<std::uint8_t>(level));
    }
}

} // namespace qz::mdx
