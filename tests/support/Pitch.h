#pragma once

// The pitch of rendered audio, for tests that hold a sound against a reference outside our code.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace qz::test {

inline double cents(double measured, double expected) {
    return 1200.0 * std::log2(measured / expected);
}

namespace pitch {

inline void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(a[i], a[j]);
        }
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> turn = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(length));
        for (std::size_t start = 0; start < n; start += length) {
            std::complex<double> w = 1;
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = a[start + k];
                const std::complex<double> odd = a[start + k + length / 2] * w;
                a[start + k] = even + odd;
                a[start + k + length / 2] = even - odd;
                w *= turn;
            }
        }
    }
}

// The magnitude of a signal's spectrum at any frequency, in cycles per sample (Goertzel).
inline double magnitudeAt(const std::vector<double>& signal, double cycles) {
    const double c = 2 * std::cos(2 * std::numbers::pi * cycles);
    double s1 = 0;
    double s2 = 0;
    for (double x : signal) {
        const double s = x + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2));
}

// The frames [from, to) of interleaved samples with the channels summed, the mean removed and a Hann
// window applied; empty when the range holds no frame.
inline std::vector<double> windowedMix(const std::vector<float>& samples, std::size_t from, std::size_t to,
                                       std::size_t channels) {
    to = std::min(to, samples.size() / channels);
    if (from >= to) {
        return {};
    }
    const std::size_t count = to - from;
    std::vector<double> windowed(count);
    double mean = 0;
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t c = 0; c < channels; ++c) {
            windowed[i] += samples[(from + i) * channels + c];
        }
        mean += windowed[i];
    }
    mean /= static_cast<double>(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double hann =
            0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(count));
        windowed[i] = (windowed[i] - mean) * hann;
    }
    return windowed;
}

} // namespace pitch

// The frequency in Hz of the strongest spectral peak between lowHz and highHz in the frames
// [from, to) of interleaved samples (the channels summed): the peak is found in a Hann-windowed
// spectrum and then placed between its bins on the continuous spectrum, far finer than a cent for a
// steady tone of a few dozen periods. 0 for silence.
inline double peakFrequency(const std::vector<float>& samples, double rate, double lowHz, double highHz,
                            std::size_t from = 0, std::size_t to = SIZE_MAX, std::size_t channels = 2) {
    const std::vector<double> windowed = pitch::windowedMix(samples, from, to, channels);
    if (windowed.empty()) {
        return 0.0;
    }
    const std::size_t count = windowed.size();
    std::size_t size = 1;
    while (size < 4 * count) {
        size <<= 1;
    }
    std::vector<std::complex<double>> spectrum(size);
    std::copy(windowed.begin(), windowed.end(), spectrum.begin());
    pitch::fft(spectrum);
    const auto binOf = [&](double hz) {
        return static_cast<std::size_t>(std::clamp(hz / rate * static_cast<double>(size), 1.0, size / 2.0 - 2));
    };
    std::size_t best = 0;
    double strongest = 0;
    for (std::size_t k = binOf(lowHz); k <= binOf(highHz); ++k) {
        if (std::abs(spectrum[k]) > strongest) {
            strongest = std::abs(spectrum[k]);
            best = k;
        }
    }
    if (strongest == 0) {
        return 0.0;
    }
    // Golden-section search for the top of the peak, within a bin either side of the strongest.
    const double golden = (std::sqrt(5.0) - 1) / 2;
    double a = (static_cast<double>(best) - 1) / static_cast<double>(size);
    double b = (static_cast<double>(best) + 1) / static_cast<double>(size);
    double x1 = b - golden * (b - a);
    double x2 = a + golden * (b - a);
    double f1 = pitch::magnitudeAt(windowed, x1);
    double f2 = pitch::magnitudeAt(windowed, x2);
    while (b - a > 1e-5 / static_cast<double>(count)) {
        if (f1 < f2) {
            a = x1;
            x1 = x2;
            f1 = f2;
            x2 = a + golden * (b - a);
            f2 = pitch::magnitudeAt(windowed, x2);
        } else {
            b = x2;
            x2 = x1;
            f2 = f1;
            x1 = b - golden * (b - a);
            f1 = pitch::magnitudeAt(windowed, x1);
        }
    }
    return (a + b) / 2 * rate;
}

// The fundamental in Hz of a harmonic sound in the same frames: the strongest peak between lowHz and
// highHz, or, when one of its whole-number fractions down to an eighth (not below lowHz) is itself a
// peak no more than 20 dB weaker, the lowest such fraction. So a tone whose second or third harmonic
// is its loudest partial still gives its own pitch. 0 for silence.
inline double fundamentalFrequency(const std::vector<float>& samples, double rate, double lowHz, double highHz,
                                   std::size_t from = 0, std::size_t to = SIZE_MAX, std::size_t channels = 2) {
    const double strongest = peakFrequency(samples, rate, lowHz, highHz, from, to, channels);
    if (strongest == 0) {
        return 0.0;
    }
    const std::vector<double> windowed = pitch::windowedMix(samples, from, to, channels);
    const double loudest = pitch::magnitudeAt(windowed, strongest / rate);
    const double quarterTone = std::exp2(1.0 / 24);
    for (int divisor = 8; divisor >= 2; --divisor) {
        const double guess = strongest / divisor;
        if (guess < lowHz) {
            continue;
        }
        const double found = peakFrequency(samples, rate, guess / quarterTone, guess * quarterTone, from, to, channels);
        const bool inside = found > guess / quarterTone * 1.001 && found < guess * quarterTone / 1.001;
        if (inside && pitch::magnitudeAt(windowed, found / rate) >= 0.1 * loudest) {
            return found;
        }
    }
    return strongest;
}

// The fundamental in Hz of a periodic sound in the frames [from, to) of interleaved samples (the
// channels summed), found from its period rather than its partials, so a weak fundamental still
// counts: for each lag from rate / highHz to rate / lowHz, the squared difference between the sound
// and itself delayed by that lag, over the mean of those at all shorter lags. That ratio dips near 0
// at the period and its multiples; the period is placed between samples by a parabola through its
// neighbours. 0 for silence and when no dip goes below 0.3, as for noise.
inline double periodFrequency(const std::vector<float>& samples, double rate, double lowHz, double highHz,
                              std::size_t from = 0, std::size_t to = SIZE_MAX, std::size_t channels = 2) {
    to = std::min(to, samples.size() / channels);
    const auto longest = static_cast<std::size_t>(std::ceil(rate / lowHz)) + 1;
    const auto shortest = std::max<std::size_t>(2, static_cast<std::size_t>(rate / highHz));
    if (from + 2 * longest >= to) {
        return 0.0;
    }
    std::vector<double> mix(to - from);
    for (std::size_t i = 0; i < mix.size(); ++i) {
        for (std::size_t c = 0; c < channels; ++c) {
            mix[i] += samples[(from + i) * channels + c];
        }
    }
    const std::size_t span = mix.size() - longest - 1;
    std::vector<double> ratio(longest + 2, 1.0);
    double sum = 0;
    for (std::size_t lag = 1; lag <= longest + 1; ++lag) {
        double difference = 0;
        for (std::size_t i = 0; i < span; ++i) {
            const double d = mix[i] - mix[i + lag];
            difference += d * d;
        }
        sum += difference;
        ratio[lag] = sum > 0 ? difference * static_cast<double>(lag) / sum : 1.0;
    }
    if (sum == 0) {
        return 0.0;
    }
    const auto isDip = [&](std::size_t lag) { return ratio[lag] <= ratio[lag - 1] && ratio[lag] <= ratio[lag + 1]; };
    std::size_t deepest = shortest;
    for (std::size_t lag = shortest; lag <= longest; ++lag) {
        if (isDip(lag) && ratio[lag] < ratio[deepest]) {
            deepest = lag;
        }
    }
    if (ratio[deepest] > 0.3) {
        return 0.0;
    }
    // The deepest dip may lie at a multiple of the period; the period is the shortest whole fraction
    // of it that dips almost as deep.
    std::size_t period = shortest;
    const auto divides = [&](std::size_t lag) {
        const double times = std::round(static_cast<double>(deepest) / static_cast<double>(lag));
        return std::abs(static_cast<double>(deepest) - times * static_cast<double>(lag)) <= 1.5;
    };
    while (period < deepest && !(isDip(period) && divides(period) && ratio[period] <= 2 * ratio[deepest] + 0.002)) {
        ++period;
    }
    const double before = ratio[period - 1];
    const double at = ratio[period];
    const double after = ratio[period + 1];
    const double bend = before - 2 * at + after;
    const double shift = bend > 0 ? std::clamp((before - after) / (2 * bend), -0.5, 0.5) : 0.0;
    return rate / (static_cast<double>(period) + shift);
}

} // namespace qz::test
