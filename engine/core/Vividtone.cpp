#include "core/Vividtone.h"

#include <algorithm>
#include <cmath>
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

// Decibels to a factor; 0.11512925 is ln 10 / 20.
float fromDb(float db) {
    return std::exp(db * 0.11512925f);
}

// Gain change in dB of a compressor with a 6 dB soft knee, x dB above its threshold.
float knee(float x, float ratio) {
    const float slope = 1 / ratio - 1;
    if (2 * std::fabs(x) <= 6) {
        return slope * (x + 3) * (x + 3) / 12;
    }
    return x > 3 ? slope * x : 0.0f;
}

// Four lanes of floats that the compiler maps onto one vector register. The shaper's twelve
// hyperbolic tangents per frame come in three groups of four, and the C library's tanh would be
// the stage's largest cost.
using Lanes = float __attribute__((vector_size(16)));
using IntLanes = std::int32_t __attribute__((vector_size(16)));

Lanes absolute(Lanes x) {
    return reinterpret_cast<Lanes>(reinterpret_cast<IntLanes>(x) & 0x7fffffff);
}

// exp(e) for e <= 0: e = -n ln 2 + r with |r| <= ln 2 / 2, a degree-7 series for exp(r) and the
// power of two put straight into the exponent bits. Below -87 (and for not-a-number) the result
// is held at exp(-87), which no caller can tell from 0.
Lanes expNonPositive(Lanes e) {
    e = e > -87.0f ? e : Lanes{} - 87.0f;
    const IntLanes n = __builtin_convertvector(e * -1.44269504f + 0.5f, IntLanes);
    const Lanes nf = __builtin_convertvector(n, Lanes);
    const Lanes r = (e + nf * 0.693359375f) - nf * 2.12194440e-4f;
    const Lanes p =
        1 + r * (1 + r * (1.0f / 2 +
                          r * (1.0f / 6 + r * (1.0f / 24 + r * (1.0f / 120 + r * (1.0f / 720 + r * (1.0f / 5040)))))));
    return p * reinterpret_cast<Lanes>((127 - n) << 23);
}

// tanh to within a few units in the last place: a series near 0, (1 - t) / (1 + t) with
// t = exp(-2|x|) elsewhere.
Lanes tanh(Lanes x) {
    const Lanes x2 = x * x;
    const Lanes series = x * (1 + x2 * (-1.0f / 3 + x2 * (2.0f / 15 + x2 * (-17.0f / 315 + x2 * (62.0f / 2835)))));
    const Lanes t = expNonPositive(-2 * absolute(x));
    const Lanes magnitude = (1 - t) / (1 + t);
    const IntLanes sign = reinterpret_cast<IntLanes>(x) & static_cast<std::int32_t>(0x80000000u);
    const Lanes away = reinterpret_cast<Lanes>(reinterpret_cast<IntLanes>(magnitude) | sign);
    return absolute(x) < 0.125f ? series : away;
}

// The same values one at a time, so that a settings value and the shaper agree to the last bit.
float tanh(float x) {
    return tanh(Lanes{} + x)[0];
}

void advance(std::uint64_t& position, std::uint64_t length) {
    if (++position == length) {
        position = 0;
    }
}

} // namespace

Vividtone::WindowMinimum::WindowMinimum(std::uint64_t window) : width(window), gains(window + 1), indices(window + 1) {
    clear();
}

void Vividtone::WindowMinimum::clear() {
    head = 0;
    count = 1;
    gains[0] = 1;
    indices[0] = -1;
    pushed = 0;
}

// A gain can never be the minimum while a smaller one came after it, so it leaves the back of the
// queue; the front leaves once it is older than the window.
void Vividtone::WindowMinimum::push(float gain) {
    const std::int64_t index = pushed++;
    const std::uint64_t ring = gains.size();
    const auto back = [&] { return head + count - 1 < ring ? head + count - 1 : head + count - 1 - ring; };
    while (count > 0 && gains[back()] >= gain) {
        --count;
    }
    ++count;
    gains[back()] = gain;
    indices[back()] = index;
    while (indices[head] <= index - static_cast<std::int64_t>(width)) {
        head = head + 1 < ring ? head + 1 : 0;
        --count;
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
}

// The gain that gives the compressed signal the power of the uncompressed one, judged from the
// histogram of recent levels, which decays here, once per 32 frames.
float Vividtone::compensation() {
    double total = 0;
    double weighted = 0;
    for (int i = 0; i < kBins; ++i) {
        const float h = histogram[i] * histogramDecay;
        if (h < 1e-20f) {
            histogram[i] = 0;
            continue;
        }
        histogram[i] = h;
        const float level = static_cast<float>(i - kBins) + 0.5f - settings_.threshold;
        const float k = fromDb(knee(level, settings_.ratio) + settings_.makeupGain);
        total += h;
        weighted += h * k * k;
    }
    if (!(weighted > 0)) {
        return 1;
    }
    return static_cast<float>(std::clamp(std::sqrt(total / weighted), 0.25, 16.0));
}

void Vividtone::shape(std::array<float, 4>& samples, float clipGain) {
    const Settings& s = settings_;
    Lanes x{samples[0], samples[1], samples[2], samples[3]};
    Lanes h;
    for (int k = 0; k < 4; ++k) {
        h[k] = exciterHighpasses[k / 2].process(x[k]);
    }
    const Lanes harmonics = tanh(3 * h) + 0.6f * absolute(h);
    Lanes u;
    for (int k = 0; k < 4; ++k) {
        x[k] += s.brilliance * exciterSendHighpasses[k / 2].process(harmonics[k]);
        u[k] = lowBandLowpasses[k / 2].process(x[k]);
    }

    // The low band's power averages and gain are shared by both channels and move at every sample,
    // in the order left, left, right, right.
    if (s.lowBandAmount > 0) {
        const Lanes shaped = tanh(s.lowBandDrive * u) / s.lowBandDrive;
        for (int k = 0; k < 4; ++k) {
            lowBandPower += (u[k] * u[k] - lowBandPower) * lowBandCoefficient;
            lowBandShapedPower += (shaped[k] * shaped[k] - lowBandShapedPower) * lowBandCoefficient;
            if (lowBandShapedPower > 1e-12f) {
                const float wanted = std::min(4.0f, std::max(1.0f, std::sqrt(lowBandPower / lowBandShapedPower)));
                lowBandGain += (wanted - lowBandGain) * lowBandCoefficient;
            }
            x[k] += (shaped[k] * lowBandGain - u[k]) * s.lowBandAmount;
        }
    }

    const Lanes saturated = (tanh((s.bias + x) * s.drive) - s.biasOffset) / s.drive;
    x += (saturated - x) * s.saturation;

    // The clipping level sits at the ceiling after the gains that follow in the chain.
    if (s.clipper > 0) {
        const float g = clipGain;
        const Lanes z = x * g;
        const IntLanes sign = reinterpret_cast<IntLanes>(z) & static_cast<std::int32_t>(0x80000000u);
        const Lanes one = reinterpret_cast<Lanes>(reinterpret_cast<IntLanes>(Lanes{} + 1.0f) | sign);
        const Lanes clipped = absolute(z) < 1.5f ? z - 0.14814815f * z * z * z : one;
        x += (clipped / g - x) * s.clipper;
    }
    for (int k = 0; k < 4; ++k) {
        samples[k] = std::clamp(x[k], -4.0f, 4.0f);
    }
}

void Vividtone::widen(float dryLeft, float dryRight, float inputPowerNow, float& left, float& right) {
    const float hl = spaceHighpasses[1].process(spaceHighpasses[0].process(dryLeft));
    const float hr = spaceHighpasses[3].process(spaceHighpasses[2].process(dryRight));
    const float e = std::max(std::fabs(hl), std::fabs(hr));
    spaceEnvelope += (e - spaceEnvelope) * (spaceEnvelope < e ? spaceAttack : spaceRelease);

    // A compressor at -30 dBFS with ratio 10 evens out the high band before it is spread.
    const float level = 20 * std::log10(spaceEnvelope + 1e-9f) + 30;
    const float gain = fromDb(knee(level, 10));
    const float cl = hl * gain;
    const float cr = hr * gain;
    spacePower += ((cl * cl + cr * cr) * 0.5f - spacePower) * powerCoefficient;
    if (inputPowerNow > 1e-12f && spacePower > 1e-12f) {
        const float wanted = std::min(30.0f, std::max(0.1f, std::sqrt(inputPowerNow / spacePower)));
        spaceGain += (wanted - spaceGain) * loudnessCoefficient;
    }

    const float mid = (cl * spaceGain + cr * spaceGain) * 0.5f;
    float side = (cl * spaceGain - cr * spaceGain) * 0.5f;
    float diffused = mid;
    for (Diffuser& diffuser : diffusers) {
        diffused = diffuser.process(diffused);
    }
    side += 0.8f * diffused;
    left = 0.35f * mid + side;
    right = 0.35f * mid - side;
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
    for (std::uint64_t j = 0; j < count; ++j) {
        current += (target - current) * amountCoefficient;
        if (std::fabs(target - current) < 0.00001f) {
            current = target;
        }
        amounts[j] = current;
        idleFrames[j] = current == 0 && target == 0;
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
void Vividtone::delayDry(const float* frame, float& left, float& right) {
    float* dry = dryDelay.data() + 2 * dryPosition;
    left = dry[0];
    right = dry[1];
    dry[0] = frame[0];
    dry[1] = frame[1];
    advance(dryPosition, kDryDelay);
}

// The limiter sees each frame's peak gain as the frame enters the lookahead, and applies the
// smallest gain of the window when it leaves; the frame leaving is written over the input.
void Vividtone::limit(float* frame, float left, float right, float peakGain, bool active, float mix) {
    gainHistory.push(peakGain);
    if (active) {
        const float t = gainHistory.smallest();
        limiterGain += (t - limiterGain) * (t < limiterGain ? limiterAttack : limiterRelease);
    }
    float* delayed = lookaheadDelay.data() + 2 * lookaheadPosition;
    float outLeft = delayed[0];
    float outRight = delayed[1];
    delayed[0] = left;
    delayed[1] = right;
    advance(lookaheadPosition, lookahead);
    if (mix > 0) {
        const float gain = 1 + (limiterGain - 1) * mix;
        outLeft *= gain;
        outRight *= gain;
        if (mix >= 1) {
            outLeft = std::clamp(outLeft, -kCeiling, kCeiling);
            outRight = std::clamp(outRight, -kCeiling, kCeiling);
        }
    }
    frame[0] = outLeft;
    frame[1] = outRight;
}

// Idle frames only move through the two delay lines; the limiter's gain stays as it is.
void Vividtone::passIdle(float* frames, std::uint64_t count) {
    for (std::uint64_t j = 0; j < count; ++j) {
        float* frame = frames + 2 * j;
        float dl, dr;
        delayDry(frame, dl, dr);
        limit(frame, dl, dr, 1.0f, false, 0.0f);
    }
}

// The active chain, taken stage by stage over the run rather than frame by frame: each stage
// carries only short chains of state from one frame to the next, so the processor can overlap
// many frames' work instead of waiting on one frame's long chain. Every state still sees its
// frames in order, so the result is the same.
void Vividtone::runActive(float* frames, std::uint64_t count, Targets targets) {
    const Settings& s = settings_;
    struct Frame {
        float dryLeft, dryRight;
        float inputPower;
        std::array<float, 4> doubled;
        float clipGain; // the shaper's, from the gains before this frame moves them
        float wetLeft, wetRight;
        float loudness;
    };
    std::array<Frame, kChunk> run;

    // Detector, compressor gain and the way up to twice the rate.
    for (std::uint64_t j = 0; j < count; ++j) {
        Frame& f = run[j];
        const float* frame = frames + 2 * j;
        delayDry(frame, f.dryLeft, f.dryRight);
        const float a = inputHighpasses[0].process(frame[0]);
        const float b = inputHighpasses[1].process(frame[1]);
        const float power = (a * a + b * b) * 0.5f;
        inputPower += (power - inputPower) * powerCoefficient;
        f.inputPower = inputPower;

        const float peak = std::max(std::fabs(a), std::fabs(b));
        envelope += (peak - envelope) * (envelope < peak ? envelopeAttack : envelopeRelease);
        const float level = 20 * std::log10(envelope + 1e-9f);
        const float position = kBins + level;
        // Compared as floats first, so that an infinite or undefined level still finds a bin.
        const int bin = position >= kBins - 1 ? kBins - 1 : position > 0 ? static_cast<int>(position) : 0;
        histogram[bin] += power;

        const float k = fromDb(knee(level - s.threshold, s.ratio) + s.makeupGain);
        oversamplers[0].up(k * a, f.doubled[0], f.doubled[1]);
        oversamplers[1].up(k * b, f.doubled[2], f.doubled[3]);
        f.clipGain = compensationGain * loudnessRatio * s.levelGain / kCeiling;
        compensationGain += (targets.compensation - compensationGain) * compensationCoefficient;
        f.wetLeft = compensationGain;
        f.wetRight = compensationGain;
        loudnessRatio += (targets.loudness - loudnessRatio) * loudnessCoefficient;
        f.loudness = loudnessRatio;
    }

    // Shaping, and back to the base rate.
    for (std::uint64_t j = 0; j < count; ++j) {
        Frame& f = run[j];
        shape(f.doubled, f.clipGain);
        f.doubled[0] = oversamplers[0].down(f.doubled[0], f.doubled[1]);
        f.doubled[2] = oversamplers[1].down(f.doubled[2], f.doubled[3]);
    }

    // Reverb from the mid band, and the wet frame.
    for (std::uint64_t j = 0; j < count; ++j) {
        Frame& f = run[j];
        const float p = f.doubled[0];
        const float q = f.doubled[2];
        const float send = sendLowpasses[0].process(sendHighpasses[0].process(p)) +
                           sendLowpasses[1].process(sendHighpasses[1].process(q));
        float rl, rr;
        reverb_.process(send * 0.015f, rl, rr);
        f.wetLeft *= p + s.reverbMix * rl;
        f.wetRight *= q + s.reverbMix * rr;
        outputPower += ((f.wetLeft * f.wetLeft + f.wetRight * f.wetRight) * 0.5f - outputPower) * powerCoefficient;
    }

    // Space, mix and the limiter.
    for (std::uint64_t j = 0; j < count; ++j) {
        const Frame& f = run[j];
        float sl, sr;
        widen(f.dryLeft, f.dryRight, f.inputPower, sl, sr);
        // 0.35481343 is about -9 dB.
        const float vl = f.dryLeft + s.mix * (f.loudness * s.levelGain * f.wetLeft - f.dryLeft) +
                         s.mix * 0.35481343f * s.levelGain * sl;
        const float vr = f.dryRight + s.mix * (f.loudness * s.levelGain * f.wetRight - f.dryRight) +
                         s.mix * 0.35481343f * s.levelGain * sr;
        const float loudest = std::max(std::fabs(vl), std::fabs(vr));
        limit(frames + 2 * j, vl, vr, loudest > kCeiling ? kCeiling / loudest : 1.0f, true, s.mix);
    }
}

} // namespace qz
