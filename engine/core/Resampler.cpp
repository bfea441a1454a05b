#include "core/Resampler.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace qz {
namespace {

constexpr std::uint64_t kBlockFrames = 1024;

} // namespace

// The output frame now due lies between the input frames `previous` and `next`, at the fraction
// phase / toRate. The phase is kept as an integer so that long tracks do not drift.
struct Resampler::Impl {
    bool passthrough = false;
    std::uint64_t fromRate = 0;
    std::uint64_t toRate = 0;
    std::array<float, 2 * kBlockFrames> input{};
    std::uint64_t consumed = 0;
    std::uint64_t available = 0;
    std::array<float, 2> previous{};
    std::array<float, 2> next{};
    std::uint64_t phase = 0;
    // Input frames still to shift in before the next output frame; two at the start of a stream.
    std::uint64_t pending = 2;

    void clearHistory() {
        previous = {};
        next = {};
        phase = 0;
        pending = 2;
    }

    void emit(float* frame, const std::array<float, 2>& from, const std::array<float, 2>& to) {
        const float fraction = static_cast<float>(static_cast<double>(phase) / static_cast<double>(toRate));
        frame[0] = from[0] + (to[0] - from[0]) * fraction;
        frame[1] = from[1] + (to[1] - from[1]) * fraction;
        phase += fromRate;
        pending += phase / toRate;
        phase %= toRate;
    }

    // Converts what is buffered; returns the frames written.
    std::uint64_t convert(float* out, std::uint64_t frames) {
        std::uint64_t produced = 0;
        while (produced < frames) {
            while (pending > 0 && consumed < available) {
                previous = next;
                next = {input[2 * consumed], input[2 * consumed + 1]};
                ++consumed;
                --pending;
            }
            if (pending > 0) {
                break;
            }
            emit(out + 2 * produced, previous, next);
            ++produced;
        }
        return produced;
    }

    // The source has ended: the frames between its last frame and the silence after it are still
    // due, or a converted track would lose its last fraction of an input frame.
    std::uint64_t drainTail(float* out, std::uint64_t frames) {
        std::uint64_t produced = 0;
        constexpr std::array<float, 2> silence{};
        while (produced < frames && pending == 1) {
            emit(out + 2 * produced, next, silence);
            ++produced;
        }
        return produced;
    }
};

Resampler::Resampler(std::int32_t fromRate, std::int32_t toRate) : impl(std::make_unique<Impl>()) {
    if (fromRate <= 0 || toRate <= 0) {
        throw std::runtime_error("resampler non disponibile");
    }
    impl->passthrough = fromRate == toRate;
    impl->fromRate = static_cast<std::uint64_t>(fromRate);
    impl->toRate = static_cast<std::uint64_t>(toRate);
}

Resampler::~Resampler() = default;

std::uint64_t Resampler::render(float* out, std::uint64_t frames, const Source& source) {
    Impl& s = *impl;
    if (s.passthrough) {
        return source(out, frames);
    }
    std::uint64_t produced = 0;
    while (produced < frames) {
        if (s.consumed == s.available) {
            s.consumed = 0;
            s.available = std::min(source(s.input.data(), kBlockFrames), kBlockFrames);
            if (s.available == 0) {
                produced += s.drainTail(out + 2 * produced, frames - produced);
                break;
            }
        }
        produced += s.convert(out + 2 * produced, frames - produced);
    }
    return produced;
}

void Resampler::reset() {
    impl->consumed = 0;
    impl->available = 0;
    if (!impl->passthrough) {
        impl->clearHistory();
    }
}

} // namespace qz
