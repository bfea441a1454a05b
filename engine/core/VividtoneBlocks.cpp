// Eight-lane vectors pass only between inlined helpers, never through a real call, so the warning
// about how such values would be passed without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "core/Vividtone.h"
#include "core/VividtoneLanes.h"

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

using lanes::Lanes;
using lanes::load;
using lanes::splat;
using lanes::store;
using lanes::Wide;

constexpr std::size_t kRun = Vividtone::kRun;
// The oversampler's vectors of eight outputs in a run.
constexpr std::size_t kGroups = kRun / 8;
constexpr std::size_t kHistory = Vividtone::Oversampler::kHistory;
constexpr std::size_t kPairs = Vividtone::Oversampler::kPairs;

// The two phases of the oversampler's filter over a run, tap pair by tap pair: output j of the
// even phase sums a[j + m] + a[j + 31 - m] times even tap m, of the odd phase b[j + 1 + m] +
// b[j + 31 - m] times odd tap m.
[[gnu::always_inline]] inline void sumPhases(const float* evenTaps, const float* oddTaps, const float* a,
                                             const float* b, Wide (&even)[kGroups], Wide (&odd)[kGroups]) {
    for (std::size_t g = 0; g < kGroups; ++g) {
        even[g] = Wide{};
        odd[g] = Wide{};
    }
    for (std::size_t m = 0; m < kPairs; ++m) {
        const Wide evenTap = load<Wide>(evenTaps + 8 * m);
        const Wide oddTap = load<Wide>(oddTaps + 8 * m);
#pragma GCC unroll 4
        for (std::size_t g = 0; g < kGroups; ++g) {
            even[g] += evenTap * (load<Wide>(a + kHistory - m + 8 * g) + load<Wide>(a + m + 8 * g));
            odd[g] += oddTap * (load<Wide>(b + kHistory - m + 8 * g) + load<Wide>(b + 1 + m + 8 * g));
        }
    }
}

// A step of alongLine for the reverb's allpasses.
struct AllpassStep {
    template <typename V> [[gnu::always_inline]] void operator()(V& stored, V& sample) const {
        const V delayed = stored;
        stored = lanes::flushTiny(sample + 0.5f * delayed);
        sample = delayed - sample;
    }
};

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

float Vividtone::Diffuser::process(float x) {
    process(&x, 1);
    return x;
}

// In pieces no longer than the line, so that every sample a piece reads was written before it:
// then the samples of a piece do not depend on one another.
QZ_VIVIDTONE_CLONES void Vividtone::Diffuser::process(float* samples, std::size_t count) {
    for (std::size_t start = 0; start < count; start += buffer.size()) {
        lanes::alongLine(buffer.data(), buffer.size(), position, samples + start,
                         std::min(buffer.size(), count - start), [](auto& stored, auto& sample) {
                             const auto delayed = stored;
                             stored = lanes::flushTiny(sample + 0.6f * delayed);
                             sample = delayed - 0.6f * stored;
                         });
    }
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
    for (std::size_t m = 0; m < kPairs; ++m) {
        std::fill_n(&evenTaps[8 * m], 8, taps_[2 * m]);
        std::fill_n(&oddTaps[8 * m], 8, m + 1 < kPairs ? taps_[2 * m + 1] : taps_[2 * m + 1] / 2);
    }
}

void Vividtone::Oversampler::up(float x, float& first, float& second) {
    alignas(16) std::array<float, kRun> in{x};
    alignas(16) std::array<float, kRun> firsts;
    alignas(16) std::array<float, kRun> seconds;
    up(in.data(), firsts.data(), seconds.data(), 1);
    first = firsts[0];
    second = seconds[0];
}

float Vividtone::Oversampler::down(float a, float b) {
    alignas(16) std::array<float, kRun> firsts{a};
    alignas(16) std::array<float, kRun> seconds{b};
    alignas(16) std::array<float, kRun> out;
    down(firsts.data(), seconds.data(), out.data(), 1);
    return out[0];
}

// Zero-stuffing followed by the lowpass: the even taps make the first sample, the odd the second,
// and the factor 2 restores the gain the stuffed zeros took. All the run's outputs are summed side
// by side, eight to a vector, tap by tap, each over the inputs that tap meets; so each tap is
// loaded once per run.
QZ_VIVIDTONE_CLONES void Vividtone::Oversampler::up(const float* in, float* first, float* second, std::size_t count) {
    // Each place is written once: the history, the run, then zeros for the sums to read past the
    // run. Zeroing the whole window first cost more than a tenth of the filter.
    alignas(16) std::array<float, kHistory + kRun> window;
    std::copy(upHistory.begin(), upHistory.end(), window.begin());
    std::copy_n(in, count, window.begin() + kHistory);
    std::fill(window.begin() + kHistory + count, window.end(), 0.0f);
    // x[31 + j] is the newest input of output j, x[j] its oldest.
    const float* x = window.data();
    Wide even[kGroups];
    Wide odd[kGroups];
    sumPhases(evenTaps.data(), oddTaps.data(), x, x, even, odd);
    for (std::size_t g = 0; g < kGroups; ++g) {
        store(first + 8 * g, 2 * even[g]);
        store(second + 8 * g, 2 * odd[g]);
    }
    std::copy_n(window.begin() + static_cast<std::ptrdiff_t>(count), kHistory, upHistory.begin());
}

// The filter is evaluated at the first sample of each pair: the even taps meet the first samples,
// the odd taps the second samples of the frames before.
QZ_VIVIDTONE_CLONES void Vividtone::Oversampler::down(const float* first, const float* second, float* out,
                                                      std::size_t count) {
    // As in up, each place is written once.
    alignas(16) std::array<float, kHistory + kRun> firsts;
    // One more in front, so that a[31 + f] and b[32 + f] are the samples of output f.
    alignas(16) std::array<float, kHistory + 1 + kRun> seconds;
    std::copy(downFirsts.begin(), downFirsts.end(), firsts.begin());
    seconds[0] = 0;
    std::copy(downSeconds.begin(), downSeconds.end(), seconds.begin() + 1);
    std::copy_n(first, count, firsts.begin() + kHistory);
    std::copy_n(second, count, seconds.begin() + kHistory + 1);
    std::fill(firsts.begin() + kHistory + count, firsts.end(), 0.0f);
    std::fill(seconds.begin() + kHistory + 1 + count, seconds.end(), 0.0f);
    const float* a = firsts.data();
    const float* b = seconds.data();
    Wide even[kGroups];
    Wide odd[kGroups];
    sumPhases(evenTaps.data(), oddTaps.data(), a, b, even, odd);
    for (std::size_t g = 0; g < kGroups; ++g) {
        store(out + 8 * g, even[g] + odd[g]);
    }
    std::copy_n(firsts.begin() + static_cast<std::ptrdiff_t>(count), kHistory, downFirsts.begin());
    std::copy_n(seconds.begin() + static_cast<std::ptrdiff_t>(count) + 1, kHistory, downSeconds.begin());
}

void Vividtone::Oversampler::reset() {
    upHistory.fill(0.0f);
    downFirsts.fill(0.0f);
    downSeconds.fill(0.0f);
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
    piece = std::min(kRun, predelay.size());
    for (const auto* combs : {&leftCombs, &rightCombs}) {
        for (const Comb& c : *combs) {
            piece = std::min(piece, c.buffer.size());
        }
    }
    for (const auto* allpasses : {&leftAllpasses, &rightAllpasses}) {
        for (const Allpass& a : *allpasses) {
            piece = std::min(piece, a.buffer.size());
        }
    }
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
    process(&x, &left, &right, 1);
}

void Vividtone::Reverb::process(const float* in, float* left, float* right, std::size_t count) {
    for (std::size_t start = 0; start < count; start += piece) {
        const std::size_t n = std::min(piece, count - start);
        alignas(16) std::array<float, kRun> l;
        alignas(16) std::array<float, kRun> r;
        processPiece(in + start, l.data(), r.data(), n);
        std::copy_n(l.begin(), n, left + start);
        std::copy_n(r.begin(), n, right + start);
    }
}

// A piece is no longer than any line, so everything it reads from a line was written before it.
QZ_VIVIDTONE_CLONES void Vividtone::Reverb::processPiece(const float* in, float* left, float* right,
                                                         std::size_t count) {
    alignas(16) std::array<float, kRun> delayed;
    std::copy_n(in, count, delayed.begin());
    lanes::alongLine(predelay.data(), predelay.size(), predelayPosition, delayed.data(), count, lanes::Exchange{});
    combs(delayed.data(), left, right, count);
    for (int k = 0; k < 4; ++k) {
        lanes::alongLine(leftAllpasses[k].buffer.data(), leftAllpasses[k].buffer.size(), leftAllpasses[k].position,
                         left, count, AllpassStep{});
        lanes::alongLine(rightAllpasses[k].buffer.data(), rightAllpasses[k].buffer.size(), rightAllpasses[k].position,
                         right, count, AllpassStep{});
    }
}

// Four combs side by side in the lanes: what they give out was stored before the piece and is read
// first; only their filter stores then go from sample to sample. Each comb works in its line where
// its part of the piece does not wrap, and on a copy where it does.
QZ_VIVIDTONE_CLONES void Vividtone::Reverb::combs(const float* delayed, float* left, float* right, std::size_t count) {
    constexpr int kCombs = 16;
    std::array<Comb*, kCombs> all;
    std::array<float*, kCombs> at;
    alignas(16) std::array<std::array<float, kRun>, kCombs> copies;
    for (int c = 0; c < kCombs; ++c) {
        Comb& comb = c < 8 ? leftCombs[c] : rightCombs[c - 8];
        all[c] = &comb;
        const std::size_t ahead = comb.buffer.size() - comb.position;
        if (ahead >= count) {
            at[c] = comb.buffer.data() + comb.position;
        } else {
            at[c] = copies[c].data();
            std::copy_n(comb.buffer.begin() + static_cast<std::ptrdiff_t>(comb.position), ahead, at[c]);
            std::copy_n(comb.buffer.begin(), count - ahead, at[c] + ahead);
        }
    }

    const float keep = 1 - damping;
    std::array<Lanes, 4> stored;
    for (int g = 0; g < 4; ++g) {
        stored[g] = Lanes{all[4 * g]->store, all[4 * g + 1]->store, all[4 * g + 2]->store, all[4 * g + 3]->store};
    }
    std::size_t t = 0;
    for (; t + 4 <= count; t += 4) {
        Lanes sums[2] = {};
#pragma GCC unroll 4
        for (int g = 0; g < 4; ++g) {
            Lanes y[4];
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                y[k] = load(at[4 * g + k] + t);
                sums[g / 2] += y[k];
            }
            lanes::transpose(y[0], y[1], y[2], y[3]);
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) {
                stored[g] = lanes::flushTiny(y[i] * keep + stored[g] * damping);
                y[i] = delayed[t + i] + stored[g] * feedback;
            }
            lanes::transpose(y[0], y[1], y[2], y[3]);
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                store(at[4 * g + k] + t, y[k]);
            }
        }
        store(left + t, sums[0]);
        store(right + t, sums[1]);
    }
    for (; t < count; ++t) {
        float sums[2] = {};
        for (int g = 0; g < 4; ++g) {
            const Lanes y{at[4 * g][t], at[4 * g + 1][t], at[4 * g + 2][t], at[4 * g + 3][t]};
            for (int k = 0; k < 4; ++k) {
                sums[g / 2] += y[k];
            }
            stored[g] = lanes::flushTiny(y * keep + stored[g] * damping);
            const Lanes x = delayed[t] + stored[g] * feedback;
            for (int k = 0; k < 4; ++k) {
                at[4 * g + k][t] = x[k];
            }
        }
        left[t] = sums[0];
        right[t] = sums[1];
    }

    for (int c = 0; c < kCombs; ++c) {
        Comb& comb = *all[c];
        comb.store = stored[c / 4][c % 4];
        const std::size_t ahead = comb.buffer.size() - comb.position;
        if (ahead < count) {
            std::copy_n(at[c], ahead, comb.buffer.begin() + static_cast<std::ptrdiff_t>(comb.position));
            std::copy_n(at[c] + ahead, count - ahead, comb.buffer.begin());
        }
        comb.position += count;
        if (comb.position >= comb.buffer.size()) {
            comb.position -= comb.buffer.size();
        }
    }
}

} // namespace qz
