#pragma once

#include "AdpcmB.h"
#include "DcBlocker.h"
#include "FmEngine.h"
#include "FmTimers.h"
#include "OpnaRhythm.h"
#include "Psg.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace qz::chips {

// Yamaha's OPN family on the shared FM engine: the YM2203 (OPN: three FM channels and the SSG),
// the YM2608 (OPNA: six FM channels, the SSG, the rhythm section from its ROM and ADPCM-B, with
// the LFO and stereo) and the YM2612 (OPN2: six FM channels with LFO, stereo and the DAC in place
// of channel 6). One output frame per FM sample: clock / 72 for the YM2203, clock / 144 for the
// others. The SSG sounds as a YM2149 at half the YM2203's clock and a quarter of the YM2608's (the
// chips' default prescalers), so that a YM2608 at 7,987,200 Hz and a YM2203 at 3,993,600 Hz play
// an SSG note as a YM2149 at 1,996,800 Hz does. One owner, one thread.
class Opn {
public:
    enum class Model { Ym2203, Ym2608, Ym2612 };

    // clock in Hz, positive and at most 2^31 times the rate; rhythmRom: the YM2608's ROM or empty.
    // Throws std::invalid_argument for a clock out of range.
    Opn(Model model, double clock, std::span<const std::uint8_t> rhythmRom = {});

    Model model() const { return model_; }
    double rate() const { return rate_; }
    int fmChannels() const { return model_ == Model::Ym2203 ? 3 : 6; }
    // FM channels, then the SSG's three voices (YM2203, YM2608), then rhythm and ADPCM (YM2608).
    int channelCount() const;
    bool hasRhythmRom() const { return rhythm_ && rhythm_->hasRom(); }

    // Power-on state; mutes stay.
    void reset();
    // port 0 or 1 (the YM2203 has only port 0), register and value.
    void write(int port, int reg, std::uint8_t value);
    // Bit 0: timer A overflowed, bit 1: timer B.
    std::uint8_t status() const { return timers_.status(); }
    // Bit k silences channel k in channelCount's order.
    void setMuted(std::uint32_t mask);
    // frames interleaved stereo frames within full scale.
    void render(float* out, std::uint64_t frames);

private:
    void writeGlobal(int reg, std::uint8_t value);
    void writeChannel(int port, int reg, std::uint8_t value);
    void keyOn(std::uint8_t value);
    void updatePitch(int channel);
    void stepLfo();
    void stepCsm(bool overflow);
    bool channelOn(int channel) const;

    Model model_;
    double rate_;
    FmEngine fm_;
    std::optional<Psg> psg_;
    std::optional<DcBlocker> psgDc_;
    std::optional<OpnaRhythm> rhythm_;
    std::optional<AdpcmB> adpcm_;
    FmTimers timers_;

    std::array<std::uint16_t, 6> fnumber_{};
    std::array<std::uint8_t, 6> block_{};
    std::array<std::uint8_t, 2> latch_{}; // 0xA4 to 0xA6 of each port, until the low byte comes
    std::array<std::uint16_t, 3> specialFnumber_{};
    std::array<std::uint8_t, 3> specialBlock_{};
    std::uint8_t specialLatch_ = 0;
    std::array<std::uint8_t, 6> keys_{}; // operators keyed on by register 0x28
    std::uint8_t csmKeys_ = 0;           // operators of channel 3 keyed on by timer A
    std::uint8_t mode_ = 0;              // register 0x27's channel 3 mode bits
    bool sixChannels_ = true;            // the YM2608 plays channels 4 to 6 only after 0x29 bit 7
    std::uint8_t lfo_ = 0;
    std::uint32_t lfoCount_ = 0;
    std::uint32_t lfoStep_ = 0;
    std::array<std::uint8_t, 6> ams_{};
    std::array<std::uint8_t, 6> pms_{};
    bool dacOn_ = false;
    std::int32_t dac_ = 0;
    std::uint32_t muted_ = 0;
};

} // namespace qz::chips
