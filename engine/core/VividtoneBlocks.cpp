#include "core/Vividtone.h"

#include <algorithm>
#include <cmath>

namespace qz {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = kTwoPi / 2;

struct Cookbook {
    double cosine;
    double alpha;
    double a0;
};

// A corner at or above half the rate would make the filter unstable (at low output rates the
// stage's higher corners get there), so it is held just below.
Cookbook cookbook(double sampleRate, double frequency) {
    const double omega = kTwoPi * std::min(frequency, 0.45 * sampleRate) / sampleRate;
    const double alpha = std::sin(omega) / 1.41421356;
    return {std::cos(omega), alpha, 1 + alpha};
}

void setFeedback(Vividtone::Biquad& filter, const Cookbook& c) {
    filter.a1 = static_cast<float>(-2 * c.cosine / c.a0);
    filter.a2 = static_cast<float>((1 - c.alpha) / c.a0);
}

// A dot product of n floats (a multiple of 8) in eight running sums, which the compiler can keep in
// one vector register.
template <std::size_t n> float dot(const float* a, const float* b) {
    static_assert(n % 8 == 0);
    float lanes[8] = {};
    for (std::size_t i = 0; i < n; i += 8) {
        for (std::size_t l = 0; l < 8; ++l) {
            lanes[l] += a[i + l] * b[i + l];
        }
    }
    return ((lanes[0] + lanes[4]) + (lanes[2] + lanes[6])) + ((lanes[1] + lanes[5]) + (lanes[3] + lanes[7]));
}

void advance(std::uint64_t& position, std::size_t length) {
    if (++position == length) {
        position = 0;
    }
}

} // namespace

void Vividtone::Biquad::highpass(double sampleRate, double frequency) {
    const Cookbook c = cookbook(sampleRate, frequency);
    b0 = b2 = static_cast<float>(0.5 * (1 + c.cosine) / c.a0);
    b1 = static_cast<float>(-(1 + c.cosine) / c.a0);
    setFeedback(*this, c);
}

void Vividtone::Biquad::lowpass(double sampleRate, double frequency) {
    const Cookbook c = cookbook(sampleRate, frequency);
    b0 = b2 = static_cast<float>(0.5 * (1 - c.cosine) / c.a0);
    b1 = static_cast<float>((1 - c.cosine) / c.a0);
    setFeedback(*this, c);
}

void Vividtone::Diffuser::reset() {
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    position = 0;
}

// A Blackman-windowed sinc, normalised after rounding so the taps sum to exactly 1.
Vividtone::Oversampler::Oversampler() {
    constexpr int centre = kTaps / 2;
    std::array<float, kTaps> raw{};
    double sum = 0;
    for (int i = 0; i < kTaps; ++i) {
        const double window =
            0.42 - 0.5 * std::cos(kTwoPi * i / (kTaps - 1)) + 0.08 * std::cos(2 * kTwoPi * i / (kTaps - 1));
        const double offset = i - centre;
        const double h = i == centre ? 0.46 * window : window * std::sin(0.46 * kPi * offset) / (kPi * offset);
        raw[i] = static_cast<float>(h);
        sum += raw[i];
    }
    for (int i = 0; i < kTaps; ++i) {
        taps_[i] = static_cast<float>(raw[i] / sum);
    }
    for (int m = 0; m < kUpLength; ++m) {
        const int k = kUpLength - 1 - m;
        evenTaps[m] = taps_[2 * k];
        oddTaps[m] = k < kUpLength - 1 ? taps_[2 * k + 1] : 0.0f;
    }
    for (int m = 0; m < kTaps; ++m) {
        downTaps[m + 1] = taps_[kTaps - 1 - m];
    }
}

// Zero-stuffing followed by the lowpass: the even taps make the first sample, the odd the second,
// and the factor 2 restores the gain the stuffed zeros took.
void Vividtone::Oversampler::up(float x, float& first, float& second) {
    upPosition = (upPosition + 1) % kUpLength;
    upHistory[upPosition] = x;
    upHistory[upPosition + kUpLength] = x;
    const float* run = upHistory.data() + upPosition + 1;
    first = 2 * dot<kUpLength>(evenTaps.data(), run);
    second = 2 * dot<kUpLength>(oddTaps.data(), run);
}

// The filter is evaluated at the first sample of each pair; the second only enters the history.
float Vividtone::Oversampler::down(float a, float b) {
    downPosition = (downPosition + 1) % kTaps;
    downHistory[downPosition] = a;
    downHistory[downPosition + kTaps] = a;
    const float y = dot<kTaps + 1>(downTaps.data(), downHistory.data() + downPosition);
    downPosition = (downPosition + 1) % kTaps;
    downHistory[downPosition] = b;
    downHistory[downPosition + kTaps] = b;
    return y;
}

void Vividtone::Oversampler::reset() {
    upHistory.fill(0.0f);
    downHistory.fill(0.0f);
}

void Vividtone::Reverb::init(std::int32_t sampleRate) {
    constexpr int kCombTuning[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    constexpr int kAllpassTuning[4] = {556, 441, 341, 225};
    constexpr int kStereoSpread = 23;
    const double scale = sampleRate / 44100.0;
    const auto length = [scale](int tuning) { return static_cast<std::size_t>(std::lround(tuning * scale)); };
    for (int k = 0; k < 8; ++k) {
        leftCombs[k] = Comb{std::vector<float>(length(kCombTuning[k]), 0.0f)};
        rightCombs[k] = Comb{std::vector<float>(length(kCombTuning[k] + kStereoSpread), 0.0f)};
    }
    for (int k = 0; k < 4; ++k) {
        leftAllpasses[k] = Allpass{std::vector<float>(length(kAllpassTuning[k]), 0.0f)};
        rightAllpasses[k] = Allpass{std::vector<float>(length(kAllpassTuning[k] + kStereoSpread), 0.0f)};
    }
    predelay.assign(static_cast<std::size_t>(std::lround(sampleRate * 20.0 / 1000)), 0.0f);
    predelayPosition = 0;
}

// The comb and allpass positions stay: over all-zero lines they make no difference.
void Vividtone::Reverb::reset() {
    for (auto* combs : {&leftCombs, &rightCombs}) {
        for (Comb& c : *combs) {
            std::fill(c.buffer.begin(), c.buffer.end(), 0.0f);
            c.store = 0;
        }
    }
    for (auto* allpasses : {&leftAllpasses, &rightAllpasses}) {
        for (Allpass& a : *allpasses) {
            std::fill(a.buffer.begin(), a.buffer.end(), 0.0f);
        }
    }
    std::fill(predelay.begin(), predelay.end(), 0.0f);
    predelayPosition = 0;
}

void Vividtone::Reverb::setRoom(float roomSize, float newDamping) {
    damping = newDamping;
    feedback = roomSize * 0.28f + 0.7f;
}

void Vividtone::Reverb::process(float x, float& left, float& right) {
    const float delayed = predelay[predelayPosition];
    predelay[predelayPosition] = x;
    advance(predelayPosition, predelay.size());
    left = 0;
    right = 0;
    for (int k = 0; k < 8; ++k) {
        left += comb(leftCombs[k], delayed);
        right += comb(rightCombs[k], delayed);
    }
    for (int k = 0; k < 4; ++k) {
        left = allpass(leftAllpasses[k], left);
        right = allpass(rightAllpasses[k], right);
    }
}

} // namespace qz
