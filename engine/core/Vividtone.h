#pragma once

#include <array>
#include <cmath>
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

    // The longest run of samples that the blocks' run forms take at once.
    static constexpr std::size_t kRun = 32;

    // Schroeder allpass with gain 0.6 over a delay of as many samples as it is long.
    class Diffuser {
    public:
        explicit Diffuser(std::size_t length) : buffer(length, 0.0f) {}
        float process(float x);
        // Any number of samples, in place.
        void process(float* samples, std::size_t count);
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
        // The same over up to kRun base-rate samples; every array holds kRun floats.
        void up(const float* in, float* first, float* second, std::size_t count);
        void down(const float* first, const float* second, float* out, std::size_t count);
        // Zeroes both histories.
        void reset();
        const std::array<float, kTaps>& taps() const { return taps_; }

        // How many inputs before the newest each polyphase half of the filter reaches.
        static constexpr std::size_t kHistory = kTaps / 2;
        // The filter is symmetric, and so is each of its two phases: the taps that meet the even
        // doubled-rate samples (m and 31 - m are equal) and those that meet the odd ones (m and
        // 30 - m). Each pair of inputs that share a tap is added first. The odd phase's middle tap
        // pairs with itself, so it is kept halved.
        static constexpr std::size_t kPairs = (kHistory + 1) / 2;

    private:
        std::array<float, kTaps> taps_{};
        // Every tap of a phase is there eight times, to fill a vector.
        alignas(32) std::array<float, 8 * kPairs> evenTaps{};
        alignas(32) std::array<float, 8 * kPairs> oddTaps{};
        // The last inputs, oldest first: of up, and of down's first and second samples.
        std::array<float, kHistory> upHistory{};
        std::array<float, kHistory> downFirsts{};
        std::array<float, kHistory> downSeconds{};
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
        void process(float x, float& left, float& right);
        // Any number of samples.
        void process(const float* in, float* left, float* right, std::size_t count);

    private:
        void processPiece(const float* in, float* left, float* right, std::size_t count);
        void combs(const float* delayed, float* left, float* right, std::size_t count);

        // The longest piece that no line is shorter than, so a piece never reads what it wrote.
        std::size_t piece = 1;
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

    static constexpr std::uint64_t kChunk = kRun;

    // Values this small are stored as zero, so long silences leave exact zeros, not denormals.
    static float flushTiny(float value) { return value < 1e-15f && value > -1e-15f ? 0.0f : value; }

    // The limiter's gain history: the smallest of the last `width` gains, the gains before the
    // first counting as 1. Time is cut into blocks of `width` gains; a window then holds the end of
    // the block before and the start of the present one, so its smallest gain is the smaller of
    // the two parts' minima: the present block's so far, and the one before's from that place on,
    // worked out once when that block was full.
    class WindowMinimum {
    public:
        explicit WindowMinimum(std::uint64_t width);
        void clear();
        // Pushes count gains and gives the smallest of the window after each.
        void push(const float* gains, std::uint64_t count, float* smallest);

    private:
        std::vector<float> block;       // the present block's gains
        std::vector<float> laterMinima; // of the block before: the smallest from each place to its end
        std::uint64_t filled = 0;
        float blockMinimum = 1;
    };

    // The compensation and loudness targets, renewed every 32 frames and held for one call.
    struct Targets {
        float compensation;
        float loudness;
    };

    // One value per frame of a run of active frames, for the steps that pass the run along.
    struct Run {
        using Values = std::array<float, kRun>;
        using Frames = std::array<float, 2 * kRun>;
        alignas(16) Frames dry;
        alignas(16) Frames pairs;       // interleaved frames on their way through a step
        alignas(16) Frames space;       // the dry frames through the space signal's highpasses
        alignas(16) Values left, right; // the signal on its way through the chain
        alignas(16) Values power, inputPower, level;
        alignas(16) Values clipGain, compensation, loudness;
        alignas(16) Values firstLeft, secondLeft, firstRight, secondRight; // at the doubled rate
        alignas(16) Values spaceLeft, spaceRight;
        alignas(16) Values send, reverbLeft, reverbRight;
        alignas(16) std::array<std::int32_t, kRun> bins;
    };

    void processChunk(float* frames, std::uint64_t count, Targets& targets);
    void passIdle(float* frames, std::uint64_t count);
    void runActive(float* frames, std::uint64_t count, Targets targets);
    // The steps of an active run, in order: detector and compressor gain, the doubled-rate
    // shaper, reverb and wet frame, the space signal, and the mix into the limiter.
    void detect(const float* frames, std::uint64_t count, Targets targets);
    void shape(std::uint64_t count);
    void reverberate(std::uint64_t count);
    void widen(std::uint64_t count);
    void mix(float* frames, std::uint64_t count);
    void delayDry(const float* frames, std::uint64_t count, float* dry);
    void limit(float* frames, std::uint64_t count, const float* mixed, const float* peakGains, bool active, float mix);

    double sampleRate;
    float target = 0;
    float current = 0;
    bool activeFlag = false;
    float amountCoefficient;
    Settings settings_;
    float settingsAmount = NAN; // the amount the settings were worked out for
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
    // Each bin's compressor gain under the current settings.
    std::array<float, kBins> binGains{};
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
    Run run{};
};

// The per-sample step of the biquad, here so that callers can inline it.
inline float Vividtone::Biquad::process(float x) {
    const float y = b0 * x + z1;
    z1 = flushTiny(b1 * x - a1 * y + z2);
    z2 = flushTiny(b2 * x - a2 * y);
    return y;
}

} // namespace qz
