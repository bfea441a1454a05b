#pragma once

#include "FmEngine.h"
#include "FmTimers.h"

#include <array>
#include <cstdint>

namespace qz::chips {

// Yamaha's YM2151 (OPM) on the shared FM engine: eight channels whose notes are key codes and key
// fractions (tuned so that octave 4's A is 440 Hz at 3,579,545 Hz), DT2, the LFO with its four
// waveforms driving tremolo and vibrato, the noise in channel 8's fourth operator, the timers and
// CSM. One output frame per chip sample, clock / 64. One owner, one thread.
class Opm {
public:
    static constexpr int kChannels = 8;

    // clock in Hz, positive; throws std::invalid_argument otherwise.
    explicit Opm(double clock);

    double rate() const { return rate_; }
    double clock() const { return clock_; }

    // Power-on state; mutes stay.
    void reset();
    void write(int reg, std::uint8_t value);
    // Bit 0: timer A overflowed, bit 1: timer B.
    std::uint8_t status() const { return timers_.status(); }
    // Bit k silences channel k.
    void setMuted(std::uint32_t mask) { muted_ = mask; }
    // frames interleaved stereo frames within full scale.
    void render(float* out, std::uint64_t frames);

    // The pitch in Hz of key code kc and key fraction kf (its 6 bits, 0 to 63) at this clock, as
    // the chip plays it with multiple 1 and no detune.
    double noteFrequency(int kc, int kf) const;

private:
    void writeOperator(int reg, std::uint8_t value);
    void keyOn(std::uint8_t value);
    void updatePitch(int channel);
    void stepLfo();
    void stepNoise();
    void stepCsm(bool overflow);

    double clock_;
    double rate_;
    FmEngine fm_;
    FmTimers timers_;

    std::array<std::uint8_t, kChannels> keyCode_{};
    std::array<std::uint8_t, kChannels> keyFraction_{};
    std::array<std::uint8_t, kChannels> pms_{};
    std::array<std::uint8_t, kChannels> ams_{};
    std::array<std::array<std::uint8_t, 4>, kChannels> dt2_{};
    std::array<std::uint8_t, kChannels> keys_{};
    bool csm_ = false;
    bool csmKeyed_ = false;

    std::uint8_t lfoFrequency_ = 0;
    std::uint8_t amDepth_ = 0;
    std::uint8_t pmDepth_ = 0;
    std::uint8_t waveform_ = 0;
    double lfoPhase_ = 0.0; // 0 to 1
    int lfoSegment_ = -1;   // the 256th of the cycle the outputs were last taken at
    double lfoAm_ = 0.0;    // 0 to 1
    double lfoPm_ = 0.0;    // -1 to 1
    std::uint32_t lfoRandom_ = 1;

    bool noiseOn_ = false;
    std::uint8_t noiseFrequency_ = 0;
    std::uint32_t noiseShift_ = 1;
    std::uint32_t noisePhase_ = 0; // 16.16 shifts

    std::uint32_t muted_ = 0;
};

} // namespace qz::chips
