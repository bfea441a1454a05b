#pragma once

#include <cmath>
#include <numbers>
#include <vector>

namespace qz::test {

// Strength of one pitch in both channels of interleaved stereo together (Goertzel), relative to
// full scale.
inline double toneLevel(const std::vector<float>& stereo, double hz, int rate) {
    const double w = 2 * std::numbers::pi * hz / rate;
    double s1 = 0;
    double s2 = 0;
    const std::size_t frames = stereo.size() / 2;
    for (std::size_t i = 0; i < frames; ++i) {
        const double s = stereo[i * 2] + stereo[i * 2 + 1] + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) / static_cast<double>(frames);
}

} // namespace qz::test
