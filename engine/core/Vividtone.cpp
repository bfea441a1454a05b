// Eight-lane vectors pass only between inlined helpers, never through a real call, so the warning
// about how such values would be passed without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "core/Vividtone.h"
#include "core/VividtoneLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace qz {
namespace {

constexpr double kDiffuserMs[4] = {1.7, 3.1, 4.9, 7.3};
// The level every peak is held to: a little below full scale.
constexpr float kCeiling = 0.944f;

float clamp01(float x) {
    return std::min(std::max(x, 0.0f), 1.0f);
}

// A one-pole smoothing coefficient for the time constant tau at the rate.
float onePole(double tau, double rate) {
    return static_cast<float>(1 - std::exp(-1 / (tau * rate)));
}

using lanes::IntLanes;
using lanes::IntWide;
using lanes::Lanes;
using lanes::load;
using lanes::splat;
using lanes::store;
using lanes::Wide;

// Decibels to a factor; 0.11512925 is ln 10 / 20.
float fromDb(float db) {
    return std::exp(db * 0.11512925f);
}

[[gnu::always_inline]] inline Lanes fromDb(Lanes db) {
    return lanes::exp(db * 0.11512925f);
}

// Gain change in dB of a compressor with a 6 dB soft knee, x dB above its threshold.
[[gnu::always_inline]] inline Lanes knee(Lanes x, float ratio) {
    const float slope = 1 / ratio - 1;
    const Lanes inside = (slope / 12) * (x + 3) * (x + 3);
    const Lanes above = x > 3 ? slope * x : Lanes{};
    return 2 * lanes::absolute(x) <= 6 ? inside : above;
}

// The same values as the shaper's, so that a settings value and the shaper agree to the last bit.
float tanh(float x) {
    return lanes::tanh(splat(x))[0];
}

// Biquads side by side in the lanes: four filters, or a left and a right one twice over, whose
// copies in lanes 2 and 3 nothing reads. A tiny state is cleared when the states are handed back,
// at the end of each run, rather than at every sample: within a run of 32 frames no state can
// decay from 1e-15 into the denormal range, and the stage's output cannot tell.
class BiquadLanes {
public:
    using Filter = Vividtone::Biquad;

    BiquadLanes(Filter& left, Filter& right) : BiquadLanes(left, right, left, right) { owned = 2; }

    BiquadLanes(Filter& f0, Filter& f1, Filter& f2, Filter& f3) : filters{&f0, &f1, &f2, &f3} {
        const auto lanes = [&](float Filter::*field) { return Lanes{f0.*field, f1.*field, f2.*field, f3.*field}; };
        b0 = lanes(&Filter::b0);
        b1 = lanes(&Filter::b1);
        b2 = lanes(&Filter::b2);
        a1 = lanes(&Filter::a1);
        a2 = lanes(&Filter::a2);
        z1 = lanes(&Filter::z1);
        z2 = lanes(&Filter::z2);
    }

    // The sum that does not need y is taken first, so that one step waits on the one before
    // through three operations instead of four.
    Lanes process(Lanes x) {
        const Lanes y = b0 * x + z1;
        z1 = (b1 * x + z2) - a1 * y;
        z2 = b2 * x - a2 * y;
        return y;
    }

    // A left and a right filter: two (left, right) pairs in time order.
    Lanes processTwo(Lanes x) {
        const Lanes first = process(x);
        const Lanes second = process(__builtin_shufflevector(x, x, 2, 3, 2, 3));
        return __builtin_shufflevector(first, second, 0, 1, 4, 5);
    }

    // Hands the states back to the filters.
    void save() {
        z1 = lanes::flushTiny(z1);
        z2 = lanes::flushTiny(z2);
        for (int k = 0; k < owned; ++k) {
            filters[k]->z1 = z1[k];
            filters[k]->z2 = z2[k];
        }
    }

private:
    std::array<Filter*, 4> filters;
    int owned = 4;
    Lanes b0, b1, b2, a1, a2, z1, z2;
};

// Four steps of the one-pole average x += (u - x) * c, each with its own c (0 leaves x as it is),
// from the average x before them; lane i is the average after step i. A run of steps makes
// x - x d + s of x, and so does each step alone, with d = c and s = c u; two runs in a row make
// one with d = d1 + d2 - d1 d2 and s = s1 + s2 - s1 d2. Joining neighbours, then pairs, gives every
// lane its run without looking at x, so only the last three operations wait on the frame before.
[[gnu::always_inline]] inline Lanes averageFour(float x, Lanes u, Lanes c) {
    Lanes d = c;
    Lanes s = c * u;
    const Lanes none{};
    Lanes before = __builtin_shufflevector(d, none, 4, 0, 1, 2);
    Lanes added = __builtin_shufflevector(s, none, 4, 0, 1, 2);
    s = added + s - added * d;
    d = before + d - before * d;
    before = __builtin_shufflevector(d, none, 4, 4, 0, 1);
    added = __builtin_shufflevector(s, none, 4, 4, 0, 1);
    s = added + s - added * d;
    d = before + d - before * d;
    return (x - x * d) + s;
}

// The coefficient in the lanes of a group of four frames that lie within the run, 0 in those
// past its end, where averageFour leaves the average as it is: its last lane is then the average
// at the run's last frame.
[[gnu::always_inline]] inline Lanes withinRun(std::uint64_t remaining, float c) {
    return Lanes{0, 1, 2, 3} < static_cast<float>(remaining) ? splat(c) : Lanes{};
}

// The samples of a frame at the doubled rate in time order, (first left, second left, first right,
// second right), and back: the same exchange of the middle lanes.
Lanes inTimeOrder(Lanes x) {
    return __builtin_shufflevector(x, x, 0, 2, 1, 3);
}

} // namespace

Vividtone::WindowMinimum::WindowMinimum(std::uint64_t width) : block(width), laterMinima(width) {
    clear();
}

void Vividtone::WindowMinimum::clear() {
    std::fill(laterMinima.begin(), laterMinima.end(), 1.0f);
    filled = 0;
    blockMinimum = 1;
}

void Vividtone::WindowMinimum::push(const float* gains, std::uint64_t count, float* smallest) {
    const std::uint64_t width = block.size();
    for (std::uint64_t i = 0; i < count; ++i) {
        const float gain = gains[i];
        block[filled] = gain;
        blockMinimum = filled == 0 ? gain : lanes::min(blockMinimum, gain);
        ++filled;
        if (filled < width) {
            smallest[i] = lanes::min(laterMinima[filled], blockMinimum);
            continue;
        }
        smallest[i] = blockMinimum;
        float later = block[width - 1];
        for (std::uint64_t k = width; k-- > 0;) {
            later = lanes::min(later, block[k]);
            laterMinima[k] = later;
        }
        filled = 0;
    }
}

std::int32_t Vividtone::checkRate(std::int32_t sampleRate) {
    if (sampleRate < kMinimumRate) {
        throw std::runtime_error("frequenza di uscita non supportata: " + std::to_string(sampleRate) +
                                 " Hz (servono almeno " + std::to_string(kMinimumRate) + " Hz)");
    }
    return sampleRate;
}

Vividtone::Vividtone(std::int32_t rate)
    : sampleRate(checkRate(rate)), amountCoefficient(onePole(0.06, sampleRate)),
      lowBandCoefficient(static_cast<float>(1 - std::exp(-1 / (4 * sampleRate * 0.3)))),
      envelopeAttack(onePole(0.005, sampleRate)), envelopeRelease(onePole(0.12, sampleRate)),
      histogramDecay(static_cast<float>(std::pow(1.0 - onePole(1.5, sampleRate), 32))),
      compensationCoefficient(onePole(0.02, sampleRate)), loudnessCoefficient(onePole(0.3, sampleRate)),
      powerCoefficient(onePole(1.5, sampleRate)), spaceAttack(onePole(0.002, sampleRate)),
      spaceRelease(onePole(0.08, sampleRate)), lookahead(static_cast<std::uint64_t>(std::lround(0.003 * sampleRate))),
      lookaheadDelay(2 * static_cast<std::size_t>(lookahead), 0.0f), gainHistory(lookahead + 1),
      limiterAttack(static_cast<float>(1 - std::exp(-4.0 / static_cast<double>(lookahead)))),
      limiterRelease(onePole(0.1, sampleRate)) {
    const double doubled = 2 * sampleRate;
    for (int ch = 0; ch < 2; ++ch) {
        inputHighpasses[ch].highpass(sampleRate, 25);
        exciterHighpasses[ch].highpass(doubled, 3000);
        exciterSendHighpasses[ch].highpass(doubled, 4500);
        lowBandLowpasses[ch].lowpass(doubled, 300);
        sendHighpasses[ch].highpass(sampleRate, 350);
    }
    for (Biquad& filter : spaceHighpasses) {
        filter.highpass(sampleRate, 800);
    }
    reverb_.init(rate);
    diffusers.reserve(std::size(kDiffuserMs));
    for (double ms : kDiffuserMs) {
        diffusers.emplace_back(static_cast<std::size_t>(std::lround(ms * sampleRate / 1000)));
    }
    updateSettings();
}

void Vividtone::setAmount(float amount) {
    target = std::isnan(amount) ? 0.0f : clamp01(amount);
    if (target > 0) {
        activeFlag = true;
    }
}

void Vividtone::reset() {
    current = target;
    activeFlag = target > 0;
    idleFlag = !(target > 0);
    resetEffects();
    std::fill(lookaheadDelay.begin(), lookaheadDelay.end(), 0.0f);
    dryDelay.fill(0.0f);
    gainHistory.clear();
    lookaheadPosition = 0;
    dryPosition = 0;
    limiterGain = 1;
    updateSettings();
}

void Vividtone::resetEffects() {
    for (auto* filters : {&inputHighpasses, &exciterHighpasses, &exciterSendHighpasses, &lowBandLowpasses,
                          &sendHighpasses, &sendLowpasses}) {
        for (Biquad& filter : *filters) {
            filter.clear();
        }
    }
    for (Biquad& filter : spaceHighpasses) {
        filter.clear();
    }
    for (Oversampler& oversampler : oversamplers) {
        oversampler.reset();
    }
    reverb_.reset();
    envelope = 0;
    histogram.fill(0.0f);
    inputPower = 0;
    outputPower = 0;
    lowBandPower = 0;
    lowBandShapedPower = 0;
    for (Diffuser& diffuser : diffusers) {
        diffuser.reset();
    }
    spaceEnvelope = 0;
    spacePower = 0;
    compensationGain = 1;
    loudnessRatio = 1;
    lowBandGain = 1;
}

void Vividtone::updateSettings() {
    // Everything here follows the amount alone, and the amount mostly stands still.
    if (current == settingsAmount) {
        return;
    }
    settingsAmount = current;
    const float a = current;
    Settings& s = settings_;
    const float e = clamp01(a / 0.12f);
    s.mix = e * e * (3 - 2 * e);
    s.levelGain = fromDb(3.5f * a);
    s.threshold = -18 * a - 6;
    s.ratio = 4 * a + 1;
    s.makeupGain = (18 * a + 6) * 0.25f * (1 - 1 / s.ratio);
    s.brilliance = 0.25f * clamp01(a / 0.7f);
    s.saturation = clamp01(2 * a);
    s.drive = 3 * a + 1;
    s.bias = 0.15f * a;
    s.biasOffset = tanh(s.drive * s.bias);
    s.lowBandAmount = clamp01(2 * (a - 0.5f));
    s.lowBandDrive = 3 * s.lowBandAmount + 1;
    s.clipper = clamp01((a - 0.7f) / 0.3f);
    const float room = clamp01((a - 0.1f) / 0.9f);
    s.reverbMix = 0.39f * std::sqrt(room);

    const float presence = clamp01((a - 0.6f) / 0.39999998f);
    reverb_.setRoom(0.6f + 0.19f * room, 0.6f - 0.18000004f * presence);
    if (!(presence == lastPresence)) {
        const double corner = 2700 * std::pow(2.037037037037037, static_cast<double>(presence));
        for (Biquad& filter : sendLowpasses) {
            filter.lowpass(sampleRate, corner);
        }
        lastPresence = presence;
    }

    // Each level bin's compressor gain, for the compensation.
    for (int i = 0; i < kBins; i += 4) {
        const Lanes level = Lanes{0, 1, 2, 3} + static_cast<float>(i - kBins) + 0.5f - s.threshold;
        store(&binGains[i], fromDb(knee(level, s.ratio) + s.makeupGain));
    }
}

// The gain that gives the compressed signal the power of the uncompressed one, judged from the
// histogram of recent levels, which decays here, once per 32 frames.
QZ_VIVIDTONE_CLONES float Vividtone::compensation() {
    for (int i = 0; i < kBins; i += 4) {
        const Lanes h = load(&histogram[i]) * histogramDecay;
        store(&histogram[i], h < 1e-20f ? Lanes{} : h);
    }
    // The bins that decayed away hold exact zeros, which add nothing to either sum. Four running
    // sums of each, in double precision.
    using Doubles = double __attribute__((vector_size(32)));
    Doubles totals{};
    Doubles weights{};
    for (int i = 0; i < kBins; i += 4) {
        const Lanes h = load(&histogram[i]);
        const Lanes k = load(&binGains[i]);
        totals += __builtin_convertvector(h, Doubles);
        weights += __builtin_convertvector(h * k * k, Doubles);
    }
    const double total = (totals[0] + totals[1]) + (totals[2] + totals[3]);
    const double weighted = (weights[0] + weights[1]) + (weights[2] + weights[3]);
    if (!(weighted > 0)) {
        return 1;
    }
    return static_cast<float>(std::clamp(std::sqrt(total / weighted), 0.25, 16.0));
}

void Vividtone::process(float* frames, std::uint64_t count) {
    Targets targets{compensationGain, 1.0f};
    for (std::uint64_t start = 0; start < count; start += kChunk) {
        processChunk(frames + 2 * start, std::min(kChunk, count - start), targets);
    }
}

// A chunk starts at a multiple of 32 frames into the call, where the settings and the two targets
// are renewed. The amount glides frame by frame first; then each run of frames that are all idle
// or all active is handled as a whole.
void Vividtone::processChunk(float* frames, std::uint64_t count, Targets& targets) {
    std::array<float, kChunk> amounts;
    std::array<bool, kChunk> idleFrames;
    if (current == target) {
        // Nothing glides: every frame snaps to the target.
        current = target;
        amounts.fill(target);
        idleFrames.fill(target == 0);
    } else {
        for (std::uint64_t j = 0; j < count; ++j) {
            current += (target - current) * amountCoefficient;
            if (std::fabs(target - current) < 0.00001f) {
                current = target;
            }
            amounts[j] = current;
            idleFrames[j] = current == 0 && target == 0;
        }
    }
    const float last = current;
    for (std::uint64_t j = 0; j < count;) {
        std::uint64_t end = j + 1;
        while (end < count && idleFrames[end] == idleFrames[j]) {
            ++end;
        }
        if (idleFrames[j]) {
            idleFlag = true;
            passIdle(frames + 2 * j, end - j);
        } else {
            current = amounts[j];
            if (idleFlag) {
                resetEffects();
                updateSettings();
            }
            idleFlag = false;
            if (j == 0) {
                updateSettings();
                targets.compensation = compensation();
                if (inputPower > 1e-9f && outputPower > 1e-9f) {
                    targets.loudness = std::min(4.0f, std::max(0.25f, std::sqrt(inputPower / outputPower)));
                }
            }
            runActive(frames + 2 * j, end - j, targets);
        }
        j = end;
    }
    current = last;
}

// The dry signal waits as long as the oversampling path takes (31 + 31 doubled-rate samples).
void Vividtone::delayDry(const float* frames, std::uint64_t count, float* dry) {
    std::copy_n(frames, 2 * count, dry);
    std::uint64_t position = 2 * dryPosition;
    lanes::alongLine(dryDelay.data(), dryDelay.size(), position, dry, 2 * count, lanes::Exchange{});
    dryPosition = position / 2;
}

// The limiter sees each frame's peak gain as the frame enters the lookahead, and applies the
// smallest gain of the window when it leaves; the frame leaving is written over the input.
QZ_VIVIDTONE_CLONES void Vividtone::limit(float* frames, std::uint64_t count, const float* mixed,
                                          const float* peakGains, bool active, float mix) {
    alignas(16) std::array<float, kRun> gains;
    gainHistory.push(peakGains, count, gains.data());
    float gain = limiterGain;
    for (std::uint64_t j = 0; j < count; ++j) {
        if (active) {
            const float t = gains[j];
            gain += (t - gain) * (t < gain ? limiterAttack : limiterRelease);
        }
        gains[j] = gain;
    }
    limiterGain = gain;

    std::copy_n(mixed, 2 * count, frames);
    std::uint64_t position = 2 * lookaheadPosition;
    lanes::alongLine(lookaheadDelay.data(), lookaheadDelay.size(), position, frames, 2 * count, lanes::Exchange{});
    lookaheadPosition = position / 2;
    if (!(mix > 0)) {
        return;
    }
    // Two frames at a time, each frame's gain in both its lanes.
    std::uint64_t j = 0;
    for (; j + 2 <= count; j += 2) {
        const Lanes both{gains[j], gains[j], gains[j + 1], gains[j + 1]};
        const Lanes out = load(frames + 2 * j) * (1 + (both - 1) * mix);
        store(frames + 2 * j, mix >= 1 ? lanes::min(lanes::max(out, splat(-kCeiling)), splat(kCeiling)) : out);
    }
    if (j < count) {
        float* out = frames + 2 * j;
        const float blended = 1 + (gains[j] - 1) * mix;
        for (int k = 0; k < 2; ++k) {
            out[k] *= blended;
            out[k] = mix >= 1 ? std::clamp(out[k], -kCeiling, kCeiling) : out[k];
        }
    }
}

// Idle frames only move through the two delay lines; the limiter's gain stays as it is.
void Vividtone::passIdle(float* frames, std::uint64_t count) {
    Run& r = run;
    delayDry(frames, count, r.dry.data());
    std::fill_n(r.level.begin(), count, 1.0f);
    limit(frames, count, r.dry.data(), r.level.data(), false, 0.0f);
}

// The active chain, taken step by step over the run rather than frame by frame: each step
// carries only short chains of state from one frame to the next, so the processor overlaps many
// frames' work, and most of the work is done four frames, or both channels, at a time. Every
// state still sees its frames in order.
void Vividtone::runActive(float* frames, std::uint64_t count, Targets targets) {
    detect(frames, count, targets);
    shape(count);
    reverberate(count);
    widen(count);
    mix(frames, count);
}

// Input highpasses, powers, detector and compressor gain, with the gains that move every frame.
// The states that go from frame to frame are held in locals, which the compiler keeps in registers.
QZ_VIVIDTONE_CLONES void Vividtone::detect(const float* frames, std::uint64_t count, Targets targets) {
    const Settings& s = settings_;
    Run& r = run;
    delayDry(frames, count, r.dry.data());
    // The input's highpasses, and the first of the space signal's on the dry frame, side by side.
    BiquadLanes highpasses(inputHighpasses[0], inputHighpasses[1], spaceHighpasses[0], spaceHighpasses[2]);
    float power = inputPower;
    float level = envelope;
    float compensationNow = compensationGain;
    float loudnessNow = loudnessRatio;
    // A division takes several times as long as a product, so one fixed for the run is turned
    // into a factor, here and in the shaper.
    const float clipScale = s.levelGain / kCeiling;
    for (std::uint64_t j = 0; j < count; ++j) {
        const Lanes filtered =
            highpasses.process(Lanes{frames[2 * j], frames[2 * j + 1], r.dry[2 * j], r.dry[2 * j + 1]});
        const float a = filtered[0];
        const float b = filtered[1];
        r.space[2 * j] = filtered[2];
        r.space[2 * j + 1] = filtered[3];
        r.left[j] = a;
        r.right[j] = b;
        const float w = (a * a + b * b) * 0.5f;
        power += (w - power) * powerCoefficient;
        r.power[j] = w;
        r.inputPower[j] = power;
        const float peak = lanes::max(std::fabs(a), std::fabs(b));
        level += (peak - level) * (level < peak ? envelopeAttack : envelopeRelease);
        r.level[j] = level + 1e-9f;
        r.clipGain[j] = compensationNow * loudnessNow * clipScale;
        compensationNow += (targets.compensation - compensationNow) * compensationCoefficient;
        r.compensation[j] = compensationNow;
        loudnessNow += (targets.loudness - loudnessNow) * loudnessCoefficient;
        r.loudness[j] = loudnessNow;
    }
    highpasses.save();
    inputPower = power;
    envelope = level;
    compensationGain = compensationNow;
    loudnessRatio = loudnessNow;

    for (std::uint64_t j = 0; j < count; j += 4) {
        const Lanes decibels = 20 * lanes::log10(load(&r.level[j]));
        // Held to the bins as floats first, so that an infinite or undefined level still finds one.
        Lanes position = static_cast<float>(kBins) + decibels;
        position = position > 0 ? position : Lanes{};
        position = position < kBins - 1 ? position : splat(kBins - 1);
        const IntLanes bin = __builtin_convertvector(position, IntLanes);
        std::memcpy(&r.bins[j], &bin, sizeof bin);
        const Lanes k = fromDb(knee(decibels - s.threshold, s.ratio) + s.makeupGain);
        store(&r.left[j], k * load(&r.left[j]));
        store(&r.right[j], k * load(&r.right[j]));
    }
    // Frame by frame, in order; the bin's sum stays in a register while the frames keep to it.
    std::int32_t bin = r.bins[0];
    float sum = histogram[bin];
    for (std::uint64_t j = 0; j < count; ++j) {
        if (r.bins[j] != bin) {
            histogram[bin] = sum;
            bin = r.bins[j];
            sum = histogram[bin];
        }
        sum += r.power[j];
    }
    histogram[bin] = sum;
}

// Up to twice the rate, the exciter, the low-band saturator, the saturator and the clipper, and
// back down. Between the two filters a frame is one vector: (first left, first right, second
// left, second right).
QZ_VIVIDTONE_CLONES void Vividtone::shape(std::uint64_t count) {
    const Settings& s = settings_;
    Run& r = run;
    oversamplers[0].up(r.left.data(), r.firstLeft.data(), r.secondLeft.data(), count);
    oversamplers[1].up(r.right.data(), r.firstRight.data(), r.secondRight.data(), count);
    // Four floats a frame from here: first left, first right, second left, second right. Steps
    // that treat each value alone take two frames at a time.
    // Steps over all the frames of a group of four or of a pair find their values set, here or by
    // the step before, even past the run's end.
    alignas(32) std::array<float, 4 * kRun> doubled;
    alignas(32) std::array<float, 4 * kRun> band;
    for (std::uint64_t j = 0; j < count; j += 4) {
        Lanes x[4] = {load(&r.firstLeft[j]), load(&r.firstRight[j]), load(&r.secondLeft[j]), load(&r.secondRight[j])};
        lanes::transpose(x[0], x[1], x[2], x[3]);
        for (int k = 0; k < 4; ++k) {
            store(&doubled[4 * (j + k)], x[k]);
        }
    }

    // Each step below is a loop of its own: a short loop lets the processor work on several frames
    // at once, where one long loop would wait on each frame's chain of steps in turn.
    BiquadLanes exciter(exciterHighpasses[0], exciterHighpasses[1]);
    for (std::uint64_t j = 0; j < count; ++j) {
        store(&band[4 * j], exciter.processTwo(load(&doubled[4 * j])));
    }
    exciter.save();
    if (count % 2 != 0) {
        store(&band[4 * count], Lanes{});
    }
    for (std::uint64_t j = 0; j < count; j += 2) {
        const Wide h = load<Wide>(&band[4 * j]);
        store(&band[4 * j], lanes::tanh(3 * h) + 0.6f * lanes::absolute(h));
    }
    BiquadLanes exciterSend(exciterSendHighpasses[0], exciterSendHighpasses[1]);
    BiquadLanes lowBand(lowBandLowpasses[0], lowBandLowpasses[1]);
    for (std::uint64_t j = 0; j < count; ++j) {
        const Lanes x = load(&doubled[4 * j]) + s.brilliance * exciterSend.processTwo(load(&band[4 * j]));
        store(&doubled[4 * j], x);
        store(&band[4 * j], lowBand.processTwo(x));
    }
    exciterSend.save();
    lowBand.save();

    // The low band's power averages and gain are shared by both channels and move at every
    // sample, in the order left, left, right, right.
    if (s.lowBandAmount > 0) {
        alignas(32) std::array<float, 4 * kRun> shaped;
        const float undrive = 1 / s.lowBandDrive;
        for (std::uint64_t j = 0; j < count; j += 2) {
            store(&shaped[4 * j], lanes::tanh(s.lowBandDrive * load<Wide>(&band[4 * j])) * undrive);
        }
        // The averages and the gain follow the samples in time order, a frame's four at once, with
        // the squares worked out beforehand.
        alignas(32) std::array<float, 4 * kRun> squares;
        alignas(32) std::array<float, 4 * kRun> shapedSquares;
        for (std::uint64_t j = 0; j < count; ++j) {
            const Lanes u = load(&band[4 * j]);
            const Lanes v = load(&shaped[4 * j]);
            store(&squares[4 * j], inTimeOrder(u * u));
            store(&shapedSquares[4 * j], inTimeOrder(v * v));
        }
        // The averages go first, in place of the squares; the gain's square roots then need not
        // wait on them one frame at a time.
        const Lanes c = splat(lowBandCoefficient);
        float power = lowBandPower;
        float shapedPower = lowBandShapedPower;
        for (std::uint64_t j = 0; j < count; ++j) {
            const Lanes powers = averageFour(power, load(&squares[4 * j]), c);
            const Lanes shapedPowers = averageFour(shapedPower, load(&shapedSquares[4 * j]), c);
            store(&squares[4 * j], powers);
            store(&shapedSquares[4 * j], shapedPowers);
            power = powers[3];
            shapedPower = shapedPowers[3];
        }
        float gain = lowBandGain;
        alignas(32) std::array<float, 4 * kRun> gains;
        for (std::uint64_t j = 0; j < count; ++j) {
            const Lanes powers = load(&squares[4 * j]);
            const Lanes shapedPowers = load(&shapedSquares[4 * j]);
            const Lanes wanted = lanes::min(splat(4.0f), lanes::max(splat(1.0f), lanes::sqrt(powers / shapedPowers)));
            // A silent low band leaves the gain where it is.
            const Lanes steps = shapedPowers > 1e-12f ? c : Lanes{};
            const Lanes moved = averageFour(gain, wanted, steps);
            gain = moved[3];
            store(&gains[4 * j], moved);
        }
        lowBandPower = power;
        lowBandShapedPower = shapedPower;
        lowBandGain = gain;
        for (std::uint64_t j = 0; j < count; ++j) {
            const Lanes x = load(&doubled[4 * j]);
            const Lanes u = load(&band[4 * j]);
            store(&doubled[4 * j], x + (load(&shaped[4 * j]) * inTimeOrder(load(&gains[4 * j])) - u) * s.lowBandAmount);
        }
    }

    const float undrive = 1 / s.drive;
    for (std::uint64_t j = 0; j < count; j += 2) {
        Wide x = load<Wide>(&doubled[4 * j]);
        const Wide saturated = (lanes::tanh((s.bias + x) * s.drive) - s.biasOffset) * undrive;
        x += (saturated - x) * s.saturation;
        // The clipping level sits at the ceiling after the gains that follow in the chain.
        if (s.clipper > 0) {
            const Wide g =
                __builtin_shufflevector(splat(r.clipGain[j]), splat(r.clipGain[j + 1]), 0, 1, 2, 3, 4, 5, 6, 7);
            const Wide z = x * g;
            const IntWide sign = reinterpret_cast<IntWide>(z) & static_cast<std::int32_t>(0x80000000u);
            const Wide one = reinterpret_cast<Wide>(reinterpret_cast<IntWide>(splat<Wide>(1.0f)) | sign);
            const Wide clipped = lanes::absolute(z) < 1.5f ? z - 0.14814815f * z * z * z : one;
            x += (clipped / g - x) * s.clipper;
        }
        store(&doubled[4 * j], x < -4.0f ? splat<Wide>(-4.0f) : x > 4.0f ? splat<Wide>(4.0f) : x);
    }

    for (std::uint64_t j = 0; j < count; j += 4) {
        Lanes x[4];
        for (int k = 0; k < 4; ++k) {
            x[k] = load(&doubled[4 * (j + k)]);
        }
        lanes::transpose(x[0], x[1], x[2], x[3]);
        store(&r.firstLeft[j], x[0]);
        store(&r.firstRight[j], x[1]);
        store(&r.secondLeft[j], x[2]);
        store(&r.secondRight[j], x[3]);
    }
    oversamplers[0].down(r.firstLeft.data(), r.secondLeft.data(), r.left.data(), count);
    oversamplers[1].down(r.firstRight.data(), r.secondRight.data(), r.right.data(), count);
}

// The reverb fed from the mid band, and the wet frame with the output power it leaves.
QZ_VIVIDTONE_CLONES void Vividtone::reverberate(std::uint64_t count) {
    const Settings& s = settings_;
    Run& r = run;
    // The send's highpasses and the second of the space signal's side by side, then the send's
    // lowpasses. The space signal's envelope shares the loop, so that its chain of steps and the
    // filters' run at the same time.
    BiquadLanes highpasses(sendHighpasses[0], sendHighpasses[1], spaceHighpasses[1], spaceHighpasses[3]);
    BiquadLanes lowpasses(sendLowpasses[0], sendLowpasses[1]);
    float level = spaceEnvelope;
    for (std::uint64_t j = 0; j < count; ++j) {
        const Lanes high = highpasses.process(Lanes{r.left[j], r.right[j], r.space[2 * j], r.space[2 * j + 1]});
        const Lanes band = lowpasses.process(high);
        r.send[j] = (band[0] + band[1]) * 0.015f;
        r.space[2 * j] = high[2];
        r.space[2 * j + 1] = high[3];
        const float e = lanes::max(std::fabs(high[2]), std::fabs(high[3]));
        level += (e - level) * (level < e ? spaceAttack : spaceRelease);
        r.level[j] = level + 1e-9f;
    }
    highpasses.save();
    lowpasses.save();
    spaceEnvelope = level;
    reverb_.process(r.send.data(), r.reverbLeft.data(), r.reverbRight.data(), count);

    for (std::uint64_t j = 0; j < count; j += 4) {
        const Lanes gain = load(&r.compensation[j]);
        store(&r.left[j], gain * (load(&r.left[j]) + s.reverbMix * load(&r.reverbLeft[j])));
        store(&r.right[j], gain * (load(&r.right[j]) + s.reverbMix * load(&r.reverbRight[j])));
    }
    float power = outputPower;
    for (std::uint64_t j = 0; j < count; j += 4) {
        const Lanes left = load(&r.left[j]);
        const Lanes right = load(&r.right[j]);
        power = averageFour(power, (left * left + right * right) * 0.5f, withinRun(count - j, powerCoefficient))[3];
    }
    outputPower = power;
}

// The space signal: the dry high band, evened out, brought to the input's power and spread with
// its mid diffused.
QZ_VIVIDTONE_CLONES void Vividtone::widen(std::uint64_t count) {
    Run& r = run;
    // A compressor at -30 dBFS with ratio 10 evens out the high band before it is spread.
    for (std::uint64_t j = 0; j < count; j += 4) {
        const Lanes above = 20 * lanes::log10(load(&r.level[j])) + 30;
        const Lanes even = fromDb(knee(above, 10));
        Lanes left, right;
        lanes::deinterleave(&r.space[2 * j], left, right);
        store(&r.spaceLeft[j], left * even);
        store(&r.spaceRight[j], right * even);
    }
    float power = spacePower;
    float gain = spaceGain;
    for (std::uint64_t j = 0; j < count; j += 4) {
        const Lanes cl = load(&r.spaceLeft[j]);
        const Lanes cr = load(&r.spaceRight[j]);
        const Lanes powers = averageFour(power, (cl * cl + cr * cr) * 0.5f, withinRun(count - j, powerCoefficient));
        const Lanes input = load(&r.inputPower[j]);
        const Lanes wanted = lanes::min(splat(30.0f), lanes::max(splat(0.1f), lanes::sqrt(input / powers)));
        // Where either power has faded away the gain stays.
        const Lanes moving = input > 1e-12f && powers > 1e-12f ? withinRun(count - j, loudnessCoefficient) : Lanes{};
        const Lanes gains = averageFour(gain, wanted, moving);
        store(&r.level[j], gains);
        power = powers[3];
        gain = gains[3];
    }
    spacePower = power;
    spaceGain = gain;

    // Mid and side, the mid also through the diffusers.
    alignas(16) Run::Values diffused;
    for (std::uint64_t j = 0; j < count; j += 4) {
        const Lanes g = load(&r.level[j]);
        const Lanes cl = load(&r.spaceLeft[j]);
        const Lanes cr = load(&r.spaceRight[j]);
        const Lanes mid = (cl * g + cr * g) * 0.5f;
        store(&r.spaceLeft[j], mid);
        store(&r.spaceRight[j], (cl * g - cr * g) * 0.5f);
        store(&diffused[j], mid);
    }
    for (Diffuser& diffuser : diffusers) {
        diffuser.process(diffused.data(), count);
    }
    for (std::uint64_t j = 0; j < count; j += 4) {
        const Lanes mid = load(&r.spaceLeft[j]);
        const Lanes side = load(&r.spaceRight[j]) + 0.8f * load(&diffused[j]);
        store(&r.spaceLeft[j], 0.35f * mid + side);
        store(&r.spaceRight[j], 0.35f * mid - side);
    }
}

// Dry, wet and space into the frame, its peak gain, and the limiter.
QZ_VIVIDTONE_CLONES void Vividtone::mix(float* frames, std::uint64_t count) {
    const Settings& s = settings_;
    Run& r = run;
    // 0.35481343 is about -9 dB.
    const float space = s.mix * 0.35481343f * s.levelGain;
    for (std::uint64_t j = 0; j < count; j += 4) {
        const Lanes wetGain = load(&r.loudness[j]) * s.levelGain;
        Lanes dl, dr;
        lanes::deinterleave(&r.dry[2 * j], dl, dr);
        const Lanes vl = dl + s.mix * (wetGain * load(&r.left[j]) - dl) + space * load(&r.spaceLeft[j]);
        const Lanes vr = dr + s.mix * (wetGain * load(&r.right[j]) - dr) + space * load(&r.spaceRight[j]);
        const Lanes loudest = lanes::max(lanes::absolute(vl), lanes::absolute(vr));
        lanes::interleave(&r.pairs[2 * j], vl, vr);
        store(&r.level[j], loudest > kCeiling ? kCeiling / loudest : splat(1.0f));
    }
    limit(frames, count, r.pairs.data(), r.level.data(), true, s.mix);
}

} // namespace qz
