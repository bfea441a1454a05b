#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace qz {

// Converts interleaved stereo float frames from a backend's native rate to the output rate, pulling
// the native frames from a source on demand, 1024 at a time. Equal rates pass the source through
// untouched. Linear interpolation; input left over and the interpolation history carry over from
// one render to the next, so consecutive calls join without gaps. One owner, one thread.
class Resampler {
public:
    // Writes up to the asked frames of native-rate audio and returns how many; 0 means the end.
    using Source = std::function<std::uint64_t(float* out, std::uint64_t frames)>;

    // Throws std::runtime_error("resampler non disponibile") for a rate that is not positive.
    Resampler(std::int32_t fromRate, std::int32_t toRate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Returns fewer than frames only when the source has ended. The source is asked again only once
    // the block it gave last is used up. Allocates nothing.
    std::uint64_t render(float* out, std::uint64_t frames, const Source& source);
    // Drops the buffered input and the interpolation history, after a seek or a subsong change.
    void reset();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace qz
