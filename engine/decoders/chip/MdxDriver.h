#pragma once

#include "chips/Msm6258.h"
#include "chips/Opm.h"
#include "decoders/chip/MdxFile.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qz::mdx {

// The X68000's sound as MDX songs drive it: a YM2151 at 4 MHz and the MSM6258 ADPCM voice (eight of
// them in a PCM8 song), sequenced by the MDX command set once per tick of the YM2151's timer B.
// Everything renders at the YM2151's sample rate, clock / 64.
inline constexpr double kOpmClock = 4000000.0;
inline constexpr std::int32_t kRate = 62500;

// One song from its start. step() interprets one tick on every track; render() then makes the sound
// of that tick, tickSamples() frames of it. One owner, one thread.
class MdxDriver {
public:
    // The song's bytes must hold `header` (readHeader); pdx may be null.
    MdxDriver(std::span<const std::uint8_t> song, const Header& header, std::shared_ptr<const Pdx> pdx,
              std::int32_t loops);

    std::size_t trackCount() const { return tracks_.size(); }
    // False once the song is over: every track has ended, played its loop the given number of times
    // or waits for a sync no one can send. That tick carries nothing.
    bool step();
    // Chip samples one tick lasts at the current tempo.
    std::uint32_t tickSamples() const { return 16u * (256u - tempo_); }
    // Writes frames interleaved stereo frames, within full scale.
    void render(float* out, std::uint64_t frames);
    // Bit n keeps track n from starting notes; a muted track's sound stops at once.
    void setMuted(std::uint32_t mask);

private:
    struct Lfo {
        bool on = false;
        std::uint8_t waveform = 0;
        std::uint32_t period = 0; // ticks of a quarter cycle
        std::int32_t amplitude = 0;
        std::uint32_t phase = 0; // ticks into the cycle
    };

    struct Track {
        std::size_t pos = 0;
        bool ended = false;
        bool waiting = false;
        std::int32_t passes = 0; // times the track went back to its loop
        std::uint32_t left = 0;  // ticks of the current note or rest still to come
        std::uint32_t gate = 0;  // ticks until the key-off
        std::uint32_t delay = 0; // ticks until a delayed key-on
        bool keyed = false;
        bool tie = false;     // the sounding note runs into the next without a key-off
        bool tieNext = false; // the next note is tied
        std::int32_t note = -1;
        std::int32_t volume = 8; // 0 to 15, or 0x80 + 0 to 127 for fine volumes
        std::uint8_t pan = 3;
        std::uint8_t quantize = 8;
        std::int32_t detune = 0;     // 1/64 semitone
        std::int32_t portamento = 0; // 1/16384 semitone a tick, for the next note
        std::int32_t slide = 0;      // 1/16384 semitone, so far in this note
        std::int32_t slideRate = 0;
        std::uint8_t keyOnDelay = 0;
        std::uint8_t lfoDelay = 0;
        std::uint32_t lfoWait = 0;
        std::int32_t pitchWobble = 0;  // 1/16384 semitone
        std::int32_t volumeWobble = 0; // YM2151 level steps
        Lfo pitchLfo;
        Lfo volumeLfo;
        std::uint8_t opmLfo = 0; // PMS and AMS
        bool opmLfoOn = false;
        bool opmLfoSync = false;
        std::int32_t voice = -1; // index of the voice record in use
        std::uint8_t frequency = 4;
        std::int32_t writtenPitch = -1;
        std::int32_t writtenAttenuation = -1;
    };

    void tickTrack(std::size_t t);
    void interpret(std::size_t t);
    bool command(std::size_t t, Track& track);
    void startNote(std::size_t t, Track& track, std::int32_t note, std::uint32_t length);
    void keyOn(std::size_t t, Track& track);
    void keyOff(std::size_t t, Track& track);
    void setVoice(std::size_t t, Track& track, std::uint8_t id);
    void updatePitch(std::size_t t, Track& track, bool force);
    void updateVolume(std::size_t t, Track& track, bool force);
    std::int32_t attenuation(const Track& track) const;
    bool finished(const Track& track) const;
    bool pcm(std::size_t t) const { return t >= 8; }

    std::vector<std::uint8_t> song_;
    std::size_t voices_;
    std::shared_ptr<const Pdx> pdx_;
    std::int32_t loops_;
    chips::Opm opm_;
    std::array<chips::Msm6258, 8> adpcm_;
    std::vector<Track> tracks_;
    std::uint32_t tempo_ = 200;
    std::uint32_t muted_ = 0;
    std::uint64_t budget_; // commands left before the song is taken as runaway
    bool over_ = false;
};

} // namespace qz::mdx
