#pragma once

#include <array>
#include <cstdint>

namespace qz::chips {

// The four-operator FM synthesis that Yamaha's OPN family (YM2203, YM2608, YM2612) and OPM
// (YM2151) share: per operator a sine on a 10-bit phase, a log-domain envelope of 10 bits in
// 0.09375 dB steps with attack, two decay rates and release, detune, multiple, total level and
// key scaling; per channel one of eight algorithms with feedback on operator 1. The register
// layouts, the pitch of a note and the LFO are the chips' own and live in their classes, which set
// the fields below and call step once per chip sample. Operators are numbered 0 to 3 in the order
// of the algorithm diagrams (operator 1 to 4). One owner, one thread; allocates nothing.
class FmEngine {
public:
    static constexpr int kMaxChannels = 8;
    static constexpr int kOperators = 4;
    static constexpr int kMaxAttenuation = 1023;

    enum class Phase : std::uint8_t { Attack, Decay, Sustain, Release };

    struct Operator {
        // Register values.
        std::uint8_t detune = 0;   // DT1, 0 to 7 (4 to 7 lower the pitch)
        std::uint8_t multiple = 0; // 0 is one half
        std::uint8_t totalLevel = 0;
        std::uint8_t keyScale = 0;
        std::uint8_t attackRate = 0;
        std::uint8_t decayRate = 0;
        std::uint8_t sustainRate = 0;
        std::uint8_t sustainLevel = 0;
        std::uint8_t releaseRate = 0;
        bool amOn = false;
        std::uint8_t ssgEg = 0; // OPN only: bit 3 on, bit 2 attack, bit 1 alternate, bit 0 hold

        // Pitch as the chip computes it: the increment of a 32-bit phase before detune and
        // multiple, and the 5-bit key code that detune and key scaling follow.
        std::uint32_t baseIncrement = 0;
        std::uint8_t keyCode = 0;

        // State.
        std::uint32_t phase = 0;
        std::uint32_t increment = 0;
        std::int32_t attenuation = kMaxAttenuation;
        Phase egPhase = Phase::Release;
        bool keyOn = false;
        bool ssgInverted = false;
        bool ssgHeld = false;
        std::int32_t output = 0;
    };

    struct Channel {
        std::array<Operator, kOperators> ops{};
        std::uint8_t algorithm = 0;
        std::uint8_t feedback = 0;
        bool left = true;
        bool right = true;
        std::int32_t amAttenuation = 0; // from the LFO, in envelope steps, for operators with AM on
        std::array<std::int32_t, 2> feedbackHistory{};
        std::int32_t output = 0;
    };

    // The detune of DT1 values 1 to 3 at each key code, in steps of a 20-bit phase.
    static const std::array<std::array<std::uint8_t, 32>, 3>& detuneTable();
    // A sine point of the chip's tables: phase 0 to 1023 (one period), attenuation in envelope
    // steps; the result is signed 14-bit.
    static std::int32_t sineOutput(std::uint32_t phase, std::int32_t attenuation);
    // The effective envelope rate (0 to 63) of a 5-bit rate register under a key code and key scale.
    static int effectiveRate(int rate, std::uint8_t keyCode, std::uint8_t keyScale);

    explicit FmEngine(int channels);

    int channelCount() const { return channels_; }
    Channel& channel(int index) { return channel_[static_cast<std::size_t>(index)]; }
    const Channel& channel(int index) const { return channel_[static_cast<std::size_t>(index)]; }

    // Every operator silent and released, every register 0, outputs on both sides.
    void reset();
    // The operator registers both families lay out alike, in the order of their addresses.
    enum class OperatorRegister {
        DetuneMultiple, // DT1 in bits 6-4, multiple in 3-0
        TotalLevel,     // bits 6-0
        KeyScaleAttack, // key scale in bits 7-6, attack rate in 4-0
        AmDecay,        // AM enable in bit 7, first decay rate in 4-0
        SustainRate,    // second decay rate in bits 4-0
        LevelRelease,   // sustain level in bits 7-4, release rate in 3-0
    };
    static void writeOperator(Operator& op, OperatorRegister reg, std::uint8_t value);
    // Recomputes an operator's increment after its pitch, detune or multiple changed.
    static void updateIncrement(Operator& op);
    // Key on (rising) or off (falling) of one operator; keying on restarts its phase and attack.
    static void setKey(Operator& op, bool on);

    // One chip sample of every channel: Channel::output holds each channel's 14-bit sum. The
    // envelopes advance every third sample, as on the chips.
    void step();
    // Channel 7's operator 4 as the OPM's noise: its sign is the noise bit instead of the sine.
    void setNoise(bool on, bool bit) {
        noiseOn_ = on;
        noiseBit_ = bit;
    }

private:
    void stepEnvelope(Operator& op) const;
    void stepSsgEg(Operator& op) const;
    std::int32_t operatorOutput(Operator& op, std::int32_t modulation, std::int32_t amAttenuation) const;
    void stepChannel(Channel& channel, bool noise);

    int channels_;
    std::array<Channel, kMaxChannels> channel_{};
    std::uint32_t egDivider_ = 0;
    std::uint32_t egCounter_ = 0;
    bool noiseOn_ = false;
    bool noiseBit_ = false;
};

} // namespace qz::chips
