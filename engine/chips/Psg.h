#pragma once

#include <array>
#include <cstdint>

namespace qz::chips {

// The programmable sound generator of the General Instrument AY-3-8910 and the Yamaha YM2149, which
// is also the SSG inside Yamaha's OPN chips: three square-wave voices, one noise source and one
// envelope generator, driven by its sixteen registers. The chip is stepped every 8 input clocks and
// each output frame is the average of the steps it covers, so the caller picks any output rate;
// the samples are the chip's own unipolar levels (0 to 1 for a full voice, divided by three so that
// three full voices reach full scale), with no filtering. One owner, one thread; allocates nothing.
class Psg {
public:
    enum class Model {
        Ay8910, // 16 volume levels, envelope in 16 steps
        Ym2149, // 32 volume levels, envelope in 32 steps
    };
    static constexpr int kVoices = 3;

    // clock: the chip's input clock in Hz (for an OPN's SSG, the master clock after its prescaler);
    // rate: output frames per second. Both must be positive and the rate at most clock / 8 × 2^31,
    // or std::invalid_argument is thrown.
    Psg(Model model, double clock, double rate);

    Model model() const { return model_; }
    double clock() const { return clock_; }
    double rate() const { return rate_; }

    // Power-on state: every register 0, the envelope finished at level 0, the noise reseeded.
    // Stereo placement and mutes are the caller's and stay.
    void reset();
    // A write to register 0 to 15; the bits a register does not have are dropped. Other numbers are
    // ignored. Writing register 13 restarts the envelope, even with the same shape.
    void write(int reg, std::uint8_t value);
    // What the register holds (0 for numbers outside 0 to 15).
    std::uint8_t read(int reg) const;

    // Gains of a voice (0 to 2) in the left and right output; 1 and 1 at creation.
    void setPan(int voice, float left, float right);
    // Bit k set silences voice k; the voice keeps running unheard.
    void setMuted(std::uint32_t mask);

    // Writes frames interleaved stereo frames.
    void render(float* out, std::uint64_t frames);

    // The volume curve: the output of a voice at a 5-bit level index (0 to 31) before the division
    // by three. A fixed 4-bit volume v sounds at index 2v + 1; the YM2149's envelope uses all 32
    // indexes, the AY-3-8910's only pairs of them, as it has 16 levels.
    static float level(Model model, int index);

private:
    void step();
    void updateOutput();
    void restartEnvelope();
    void stepEnvelope();

    Model model_;
    double clock_;
    double rate_;
    std::uint64_t stepsPerFrame_; // 32.32 fixed point
    std::uint64_t phase_ = 0;     // part of the current step already averaged, same unit
    const std::array<float, 32>* levels_;

    std::array<std::uint8_t, 16> regs_{};
    std::array<std::uint32_t, kVoices> toneCount_{};
    std::array<std::uint8_t, kVoices> toneBit_{};
    std::uint32_t noiseCount_ = 0;
    std::uint32_t noiseShift_ = 1;
    std::uint32_t envelopeCount_ = 0;
    int envelopeStep_ = 0;
    bool envelopeRising_ = false;
    bool envelopeHeld_ = true;
    int envelopeIndex_ = 0;

    std::array<float, kVoices> panLeft_{1.0f, 1.0f, 1.0f};
    std::array<float, kVoices> panRight_{1.0f, 1.0f, 1.0f};
    std::uint32_t muted_ = 0;
    float left_ = 0.0f; // output of the current step
    float right_ = 0.0f;
};

} // namespace qz::chips
