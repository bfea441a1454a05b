#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// Vectors of floats and the few functions the Vividtone stage needs on them, all inlined so that
// each build of a calling function gets them in its own instructions. The stage works on
// runs of frames, so most of its steps handle four or eight frames, or both samples of both
// channels of one or two frames, at a time.
//
// The stage's busiest functions are built twice, for any x86-64 and with AVX, and the loader picks
// the one this processor runs. Both do the same arithmetic in the same order (AVX brings no fused
// multiply-add), so the sound does not depend on the pick. Clang 14 takes the attribute only on a
// member's declaration in its class, so its builds (the fuzz programs) keep the default alone.
#if defined(__x86_64__) && !defined(__clang__)
#define QZ_VIVIDTONE_CLONES __attribute__((target_clones("avx", "default")))
#else
#define QZ_VIVIDTONE_CLONES
#endif

namespace qz::lanes {

// Four floats: one SSE register, which every x86-64 has.
using Lanes = float __attribute__((vector_size(16)));
using IntLanes = std::int32_t __attribute__((vector_size(16)));
// Eight floats: one AVX register, or two SSE registers side by side.
using Wide = float __attribute__((vector_size(32)));
using IntWide = std::int32_t __attribute__((vector_size(32)));

template <typename V> struct IntegersOf;
template <> struct IntegersOf<Lanes> { using type = IntLanes; };
template <> struct IntegersOf<Wide> { using type = IntWide; };
template <typename V> using Integers = typename IntegersOf<V>::type;

template <typename V = Lanes> V splat(float x);

template <> [[gnu::always_inline]] inline Lanes splat<Lanes>(float x) {
    return Lanes{x, x, x, x};
}

template <> [[gnu::always_inline]] inline Wide splat<Wide>(float x) {
    return Wide{x, x, x, x, x, x, x, x};
}

// Any address: the runs' arrays and the delay lines are read at every offset.
template <typename V = Lanes> [[gnu::always_inline]] inline V load(const float* from) {
    V x;
    std::memcpy(&x, from, sizeof x);
    return x;
}

template <typename V> [[gnu::always_inline]] inline void store(float* to, V x) {
    std::memcpy(to, &x, sizeof x);
}

template <typename V> [[gnu::always_inline]] inline V absolute(V x) {
    return reinterpret_cast<V>(reinterpret_cast<Integers<V>>(x) & 0x7fffffff);
}

// Values this small are stored as zero, so long silences leave exact zeros, not denormals.
template <typename V> [[gnu::always_inline]] inline V flushTiny(V x) {
    return absolute(x) < 1e-15f ? V{} : x;
}

template <typename V> [[gnu::always_inline]] inline V min(V a, V b) {
    return b < a ? b : a;
}

template <typename V> [[gnu::always_inline]] inline V max(V a, V b) {
    return a < b ? b : a;
}

// The square root of each lane, correctly rounded as std::sqrt's.
[[gnu::always_inline]] inline Lanes sqrt(Lanes x) {
#if defined(__SSE__)
    return _mm_sqrt_ps(x);
#else
    return Lanes{std::sqrt(x[0]), std::sqrt(x[1]), std::sqrt(x[2]), std::sqrt(x[3])};
#endif
}

// Rows become columns: lane i of the k-th vector changes places with lane k of the i-th.
inline void transpose(Lanes& a, Lanes& b, Lanes& c, Lanes& d) {
    const Lanes ab01 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Lanes ab23 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Lanes cd01 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Lanes cd23 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab01, cd01, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab01, cd01, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab23, cd23, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab23, cd23, 2, 3, 6, 7);
}

// Four interleaved stereo frames into their left and right samples, and back.
inline void deinterleave(const float* frames, Lanes& left, Lanes& right) {
    const Lanes a = load(frames);
    const Lanes b = load(frames + 4);
    left = __builtin_shufflevector(a, b, 0, 2, 4, 6);
    right = __builtin_shufflevector(a, b, 1, 3, 5, 7);
}

inline void interleave(float* frames, Lanes left, Lanes right) {
    store(frames, __builtin_shufflevector(left, right, 0, 4, 1, 5));
    store(frames + 4, __builtin_shufflevector(left, right, 2, 6, 3, 7));
}

// exp(r) - 1 for |r| <= ln 2 / 2 by its degree-7 series without the leading 1, so that it keeps
// its digits near 0, summed in pairs so that few steps wait on one another.
template <typename V> [[gnu::always_inline]] inline V expm1Reduced(V r) {
    const V r2 = r * r;
    const V low = r + r2 * (1.0f / 2 + r * (1.0f / 6));
    const V high = (1.0f / 24 + r * (1.0f / 120)) + r2 * (1.0f / 720 + r * (1.0f / 5040));
    return low + (r2 * r2) * high;
}

// e = n ln 2 + r, with ln 2 in two parts, the first exact in a product with any n.
template <typename V> [[gnu::always_inline]] inline V reduce(V e, Integers<V> n) {
    const V nf = __builtin_convertvector(n, V);
    return (e - nf * 0.693359375f) + nf * 2.12194440e-4f;
}

// 2^n, put straight into the exponent bits.
template <typename V> [[gnu::always_inline]] inline V powerOfTwo(Integers<V> n) {
    return reinterpret_cast<V>((n + 127) << 23);
}

// exp(e) within about an ulp, as 2^n exp(r). Arguments are held to -87..88 (not-a-number counts
// as -87), where exp(-87) is too small for any caller to tell from 0.
template <typename V> [[gnu::always_inline]] inline V exp(V e) {
    e = e > -87.0f ? e : splat<V>(-87.0f);
    e = e < 88.0f ? e : splat<V>(88.0f);
    const V scaled = e * 1.44269504f;
    const Integers<V> n =
        __builtin_convertvector(scaled + (scaled < 0 ? splat<V>(-0.5f) : splat<V>(0.5f)), Integers<V>);
    return (1 + expm1Reduced(reduce(e, n))) * powerOfTwo<V>(n);
}

// exp(e) - 1 for e <= 0 as 2^n (exp(r) - 1) + (2^n - 1): near 0 it keeps the digits that
// subtracting 1 from exp(e) would lose.
template <typename V> [[gnu::always_inline]] inline V expm1NonPositive(V e) {
    e = e > -87.0f ? e : splat<V>(-87.0f);
    const Integers<V> n = __builtin_convertvector(e * 1.44269504f - 0.5f, Integers<V>);
    const V scale = powerOfTwo<V>(n);
    return scale * expm1Reduced(reduce(e, n)) + (scale - 1);
}

// log10(x) within about two ulp for a normal positive x: x = m 2^e with m in [0.707, 1.414) and
// ln m = 2 atanh(s), s = (m - 1) / (m + 1), by its series. Infinity and not-a-number pass through.
template <typename V> [[gnu::always_inline]] inline V log10(V x) {
    const Integers<V> bits = reinterpret_cast<Integers<V>>(x);
    V m = reinterpret_cast<V>((bits & 0x007fffff) | 0x3f800000);
    const Integers<V> high = m > 1.41421356f;
    m = high ? m * 0.5f : m;
    const V e = __builtin_convertvector((bits >> 23) - 127 - high, V);
    const V s = (m - 1) / (m + 1);
    const V z = s * s;
    const V ln = 2 * s + s * (z * (2.0f / 3 + z * (2.0f / 5 + z * (2.0f / 7 + z * (2.0f / 9)))));
    // log10(2) in two parts, the first exact in a product with any exponent.
    const V result = e * 0.30078125f + (e * 2.48745663981195e-4f + ln * 0.434294482f);
    return x < __builtin_huge_valf() ? result : x;
}

// tanh to within a few units in the last place, as tanh|x| = -m / (2 + m) with
// m = exp(-2|x|) - 1, which holds its digits near 0 as well as away from it.
template <typename V> [[gnu::always_inline]] inline V tanh(V x) {
    const V m = expm1NonPositive(-2 * absolute(x));
    // 0 - m, not -m, so that tanh(0) is +0.
    const V magnitude = (0 - m) / (2 + m);
    const Integers<V> sign = reinterpret_cast<Integers<V>>(x) & static_cast<std::int32_t>(0x80000000u);
    return reinterpret_cast<V>(reinterpret_cast<Integers<V>>(magnitude) | sign);
}

// Passes count samples, no more than the line is long, along a delay line from its position on,
// in at most two pieces that do not wrap and eight or four at a time where they can:
// step(stored, sample) changes both in place, on vectors of any width. The position moves past
// them.
template <typename Step>
[[gnu::always_inline]] inline void alongLine(float* line, std::size_t length, std::uint64_t& position, float* samples,
                                             std::size_t count, Step step) {
    while (count > 0) {
        const std::size_t n = count < length - position ? count : length - position;
        float* at = line + position;
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            Wide stored = load<Wide>(at + i);
            Wide sample = load<Wide>(samples + i);
            step(stored, sample);
            store(at + i, stored);
            store(samples + i, sample);
        }
        for (; i + 4 <= n; i += 4) {
            Lanes stored = load(at + i);
            Lanes sample = load(samples + i);
            step(stored, sample);
            store(at + i, stored);
            store(samples + i, sample);
        }
        for (; i < n; ++i) {
            Lanes stored = splat(at[i]);
            Lanes sample = splat(samples[i]);
            step(stored, sample);
            at[i] = stored[0];
            samples[i] = sample[0];
        }
        samples += n;
        count -= n;
        position += n;
        if (position == length) {
            position = 0;
        }
    }
}

// A step of alongLine for a plain delay: the sample goes in, the one stored comes out.
struct Exchange {
    template <typename V> [[gnu::always_inline]] void operator()(V& stored, V& sample) const {
        const V delayed = stored;
        stored = sample;
        sample = delayed;
    }
};

} // namespace qz::lanes
