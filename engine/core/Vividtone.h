#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qz {

// The sound-enhancement stage. One amount, from 0 (untouched) to 1 (Vollux), drives a compressor
// with loudness compensation, an exciter and a saturator at twice the rate, a low-band saturator, a
// soft clipper, a reverb fed from the mid band, a stereo space signal and a lookahead limiter.
// Whenever process runs its output lags its input by latency() = 31 + lround(0.003 x rate) frames,
// at every amount; at amount 0 the output is the input itself, delayed so.
// No lock: one instance is used by one thread at a time (the player's under the player lock, an
// export's on its own thread). Nothing allocates after construction.
class Vividtone {
public:
    // Second-order filter in transposed direct form II; coefficients already divided by a0.
    struct Biquad {
        float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;

        static Biquad passThrough() { return Biquad{1, 0, 0, 0, 0, 0, 0}; }
        // Butterworth-like cookbook forms; the state is kept.
        void highpass(double sampleRate, double frequency);
        void lowpass(double sampleRate, double frequency);
        float process(float x);
        void clear() { z1 = z2 = 0; }
    };

    // Schroeder allpass with gain 0.6 over a delay of as many samples as it is long.
    class Diffuser {
    public:
        explicit Diffuser(std::size_t length) : buffer(length, 0.0f) {}
        float process(float x);
        void reset();

    private:
        std::vector<float> buffer;
        std::uint64_t position = 0;
    };

    // 2x interpolation and decimation through one 63-tap lowpass at 0.46 of the base rate.
    class Oversampler {
    public:
        static constexpr int kTaps = 63;

        Oversampler();
        // One base-rate sample in, two samples at the doubled rate out, in time order.
        void up(float x, float& first, float& second);
        // Two doubled-rate samples in, in time order, one base-rate sample out.
        float down(float a, float b);
        // Zeroes both histories; the positions stay.
        void reset();
        const std::array<float, kTaps>& taps() const { return taps_; }

    private:
        static constexpr int kUpLength = 32;

        std::array<float, kTaps> taps_{};
        // The taps again in the order of the history runs below, oldest sample first: the even and
        // odd taps of up (odd padded with a leading zero), and all taps behind one leading zero.
        std::array<float, kUpLength> evenTaps{};
        std::array<float, kUpLength> oddTaps{};
        std::array<float, kTaps + 1> downTaps{};
        // Every input is stored twice, one ring length apart, so the last inputs always lie in one
        // run of memory, oldest first, right after the newest's first copy.
        std::array<float, 2 * kUpLength> upHistory{};
        std::array<float, 2 * kTaps> downHistory{};
        std::int32_t upPosition = 0;
        std::int32_t downPosition = 0;
    };

    // Stereo comb and allpass reverb on a mono input, with a 20 ms predelay. No gains of its own.
    struct Reverb {
        struct Comb {
            std::vector<float> buffer;
            std::uint64_t position = 0;
            float store = 0;
        };
        struct Allpass {
            std::vector<float> buffer;
            std::uint64_t position = 0;
        };

        std::array<Comb, 8> leftCombs;
        std::array<Comb, 8> rightCombs;
        std::array<Allpass, 4> leftAllpasses;
        std::array<Allpass, 4> rightAllpasses;
        std::vector<float> predelay;
        std::uint64_t predelayPosition = 0;
        float feedback = 0.84f;
        float damping = 0.5f;

        // Sizes every line for the rate and fills it with zeros.
        void init(std::int32_t sampleRate);
        void reset();
        void setRoom(float roomSize, float newDamping);
        float comb(Comb& comb, float x) const;
        float allpass(Allpass& allpass, float x) const;
        void process(float x, float& left, float& right);
    };

    // What the current amount makes of the chain.
    struct Settings {
        float mix = 0;
        float levelGain = 1;
        float threshold = 0; // dBFS
        float ratio = 1;
        float makeupGain = 0; // dB
        float brilliance = 0;
        float saturation = 0;
        float drive = 1;
        float bias = 0;
        float biasOffset = 0;
        float lowBandAmount = 0;
        float lowBandDrive = 1;
        float clipper = 0;
        float reverbMix = 0;
    };

    // The stage's delay lines need 295 Hz or more.
    static constexpr std::int32_t kMinimumRate = 295;
    // Returns the rate, or throws std::runtime_error with the user's message for a rate the stage
    // cannot run at.
    static std::int32_t checkRate(std::int32_t sampleRate);

    explicit Vividtone(std::int32_t sampleRate);
    Vividtone(const Vividtone&) = delete;
    Vividtone& operator=(const Vividtone&) = delete;

    // Clamped to 0..1 (not-a-number counts as 0); only the target moves, process glides toward it.
    void setAmount(float amount);
    // Jumps to the target and clears every state, as at the start of a track.
    void reset();
    // Processes interleaved stereo frames in place.
    void process(float* frames, std::uint64_t count);

    void resetEffects();
    void updateSettings();
    float compensation();
    // Shapes the four doubled-rate samples of a frame in place: left, left, right, right. The clip
    // gain is the product of the gains that follow the shaper, over the ceiling.
    void shape(std::array<float, 4>& samples, float clipGain);
    // The space signal from the dry frame, with the input power of the same frame.
    void widen(float dryLeft, float dryRight, float inputPowerNow, float& left, float& right);

    std::uint64_t latency() const { return kDryDelay + lookahead; }
    float targetAmount() const { return target; }
    float currentAmount() const { return current; }
    bool active() const { return activeFlag; }
    bool idle() const { return idleFlag; }
    const Settings& settings() const { return settings_; }
    const Reverb& reverb() const { return reverb_; }
    const Biquad& sendLowpass(int channel) const { return sendLowpasses[channel]; }

private:
    static constexpr std::uint64_t kDryDelay = 31;
    static constexpr int kBins = 72;

    static constexpr std::uint64_t kChunk = 32;

    // Values this small are stored as zero, so long silences leave exact zeros, not denormals.
    static float flushTiny(float value) { return value < 1e-15f && value > -1e-15f ? 0.0f : value; }

    // The limiter's gain history: the smallest of the last `width` gains, the gains before the
    // first counting as 1. A queue of the candidates for the minimum keeps each step short.
    class WindowMinimum {
    public:
        explicit WindowMinimum(std::uint64_t width);
        void clear();
        void push(float gain);
        float smallest() const { return gains[head]; }

    private:
        std::uint64_t width;
        std::vector<float> gains; // a ring of increasing gains, oldest first
        std::vector<std::int64_t> indices;
        std::uint64_t head = 0;
        std::uint64_t count = 0;
        std::int64_t pushed = 0;
    };

    // The compensation and loudness targets, renewed every 32 frames and held for one call.
    struct Targets {
        float compensation;
        float loudness;
    };

    void processChunk(float* frames, std::uint64_t count, Targets& targets);
    void passIdle(float* frames, std::uint64_t count);
    void runActive(float* frames, std::uint64_t count, Targets targets);
    void delayDry(const float* frame, float& left, float& right);
    void limit(float* frame, float left, float right, float peakGain, bool active, float mix);

    double sampleRate;
    float target = 0;
    float current = 0;
    bool activeFlag = false;
    float amountCoefficient;
    Settings settings_;
    std::array<Biquad, 2> inputHighpasses;
    std::array<Biquad, 2> exciterHighpasses;
    std::array<Biquad, 2> exciterSendHighpasses;
    std::array<Biquad, 2> lowBandLowpasses;
    float lowBandPower = 0;
    float lowBandShapedPower = 0;
    float lowBandGain = 1;
    float lowBandCoefficient;
    std::array<Biquad, 2> sendHighpasses;
    std::array<Biquad, 2> sendLowpasses{Biquad::passThrough(), Biquad::passThrough()};
    float lastPresence = -1;
    std::array<Oversampler, 2> oversamplers;
    Reverb reverb_;
    float envelope = 0;
    float envelopeAttack;
    float envelopeRelease;
    std::array<float, kBins> histogram{};
    float histogramDecay;
    float compensationGain = 1;
    float compensationCoefficient;
    float inputPower = 0;
    float outputPower = 0;
    float loudnessRatio = 1;
    float loudnessCoefficient;
    float powerCoefficient;
    std::array<Biquad, 4> spaceHighpasses;
    float spaceEnvelope = 0;
    float spaceAttack;
    float spaceRelease;
    float spacePower = 0;
    float spaceGain = 1;
    std::vector<Diffuser> diffusers;
    bool idleFlag = true;
    std::uint64_t lookahead;
    std::vector<float> lookaheadDelay;
    WindowMinimum gainHistory;
    // The frame counter's place in the lookahead delay.
    std::uint64_t lookaheadPosition = 0;
    float limiterGain = 1;
    float limiterAttack;
    float limiterRelease;
    std::array<float, 2 * kDryDelay> dryDelay{};
    std::uint64_t dryPosition = 0;
};

// The per-sample steps of the blocks, here so the stage's loops can inline them.

inline float Vividtone::Biquad::process(float x) {
    const float y = b0 * x + z1;
    z1 = flushTiny(b1 * x - a1 * y + z2);
    z2 = flushTiny(b2 * x - a2 * y);
    return y;
}

inline float Vividtone::Diffuser::process(float x) {
    const float delayed = buffer[position];
    const float stored = flushTiny(x + 0.6f * delayed);
    buffer[position] = stored;
    if (++position == buffer.size()) {
        position = 0;
    }
    return delayed - 0.6f * stored;
}

inline float Vividtone::Reverb::comb(Comb& c, float x) const {
    const float y = c.buffer[c.position];
    c.store = flushTiny(y * (1 - damping) + c.store * damping);
    c.buffer[c.position] = x + c.store * feedback;
    if (++c.position == c.buffer.size()) {
        c.position = 0;
    }
    return y;
}

inline float Vividtone::Reverb::allpass(Allpass& a, float x) const {
    const float y = a.buffer[a.position];
    a.buffer[a.position] = flushTiny(x + 0.5f * y);
    if (++a.position == a.buffer.size()) {
        a.position = 0;
    }
    return y - x;
}

} // namespace qz
