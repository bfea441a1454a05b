#pragma once

#include <cstdint>
#include <cstring>

// Four floats that the compiler keeps in one vector register (SSE2 on every x86-64), and the few
// functions the Vividtone stage needs on them. The stage works on runs of frames, so most of its
// steps handle four frames, or both samples of both channels of one frame, at a time.
namespace qz::lanes {

using Lanes = float __attribute__((vector_size(16)));
using IntLanes = std::int32_t __attribute__((vector_size(16)));

inline Lanes splat(float x) {
    return Lanes{x, x, x, x};
}

// Any address: the runs' arrays and the delay lines are read at every offset.
inline Lanes load(const float* from) {
    Lanes x;
    std::memcpy(&x, from, sizeof x);
    return x;
}

inline void store(float* to, Lanes x) {
    std::memcpy(to, &x, sizeof x);
}

inline Lanes absolute(Lanes x) {
    return reinterpret_cast<Lanes>(reinterpret_cast<IntLanes>(x) & 0x7fffffff);
}

// Values this small are stored as zero, so long silences leave exact zeros, not denormals.
inline Lanes flushTiny(Lanes x) {
    return absolute(x) < 1e-15f ? Lanes{} : x;
}

inline Lanes min(Lanes a, Lanes b) {
    return b < a ? b : a;
}

inline Lanes max(Lanes a, Lanes b) {
    return a < b ? b : a;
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

// exp(r) for |r| <= ln 2 / 2 by its degree-7 series, summed in pairs so that few steps wait on
// one another.
inline Lanes expReduced(Lanes r) {
    const Lanes r2 = r * r;
    const Lanes low = (1 + r) + r2 * (1.0f / 2 + r * (1.0f / 6));
    const Lanes high = (1.0f / 24 + r * (1.0f / 120)) + r2 * (1.0f / 720 + r * (1.0f / 5040));
    return low + (r2 * r2) * high;
}

// exp(e) = 2^n exp(r) with e = n ln 2 + r, the power of two put straight into the exponent bits.
inline Lanes expScaled(Lanes e, IntLanes n) {
    const Lanes nf = __builtin_convertvector(n, Lanes);
    const Lanes r = (e - nf * 0.693359375f) + nf * 2.12194440e-4f;
    return expReduced(r) * reinterpret_cast<Lanes>((n + 127) << 23);
}

// exp(e) within about an ulp. Arguments are held to -87..88 (not-a-number counts as -87), where
// exp(-87) is too small for any caller to tell from 0.
inline Lanes exp(Lanes e) {
    e = e > -87.0f ? e : splat(-87.0f);
    e = e < 88.0f ? e : splat(88.0f);
    const Lanes scaled = e * 1.44269504f;
    return expScaled(e, __builtin_convertvector(scaled + (scaled < 0 ? splat(-0.5f) : splat(0.5f)), IntLanes));
}

// The same for e <= 0, with less to check.
inline Lanes expNonPositive(Lanes e) {
    e = e > -87.0f ? e : splat(-87.0f);
    return expScaled(e, __builtin_convertvector(e * 1.44269504f - 0.5f, IntLanes));
}

// log10(x) within about two ulp for a normal positive x: x = m 2^e with m in [0.707, 1.414) and
// ln m = 2 atanh(s), s = (m - 1) / (m + 1), by its series. Infinity and not-a-number pass through.
inline Lanes log10(Lanes x) {
    const IntLanes bits = reinterpret_cast<IntLanes>(x);
    Lanes m = reinterpret_cast<Lanes>((bits & 0x007fffff) | 0x3f800000);
    const IntLanes high = m > 1.41421356f;
    m = high ? m * 0.5f : m;
    const Lanes e = __builtin_convertvector((bits >> 23) - 127 - high, Lanes);
    const Lanes s = (m - 1) / (m + 1);
    const Lanes z = s * s;
    const Lanes ln = 2 * s + s * (z * (2.0f / 3 + z * (2.0f / 5 + z * (2.0f / 7 + z * (2.0f / 9)))));
    // log10(2) in two parts, the first exact in a product with any exponent.
    const Lanes result = e * 0.30078125f + (e * 2.48745663981195e-4f + ln * 0.434294482f);
    return x < __builtin_huge_valf() ? result : x;
}

// tanh to within a few units in the last place: a series near 0, (1 - t) / (1 + t) with
// t = exp(-2|x|) elsewhere.
inline Lanes tanh(Lanes x) {
    const Lanes x2 = x * x;
    const Lanes series = x * (1 + x2 * (-1.0f / 3 + x2 * (2.0f / 15 + x2 * (-17.0f / 315 + x2 * (62.0f / 2835)))));
    const Lanes t = expNonPositive(-2 * absolute(x));
    const Lanes magnitude = (1 - t) / (1 + t);
    const IntLanes sign = reinterpret_cast<IntLanes>(x) & static_cast<std::int32_t>(0x80000000u);
    const Lanes away = reinterpret_cast<Lanes>(reinterpret_cast<IntLanes>(magnitude) | sign);
    return absolute(x) < 0.125f ? series : away;
}

} // namespace qz::lanes
