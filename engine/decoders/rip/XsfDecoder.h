#pragma once

#include "core/Decoder.h"
#include "core/Resampler.h"
#include "decoders/rip/Xsf.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// The decoder of the PSF-family backends: an emulator core that makes 16-bit stereo blocks at a
// fixed native rate becomes a track with the file's length, fade and volume. The base pulls the core
// in blocks of 1024 frames, resamples to the output rate, fades the end out linearly, seeks by
// restarting the core and running it forward, and keeps the voice mute mask for the core.
//
// A backend's constructor loads its sections (loadXsf), fills info_ and channelNames, and calls
// start() last. Every operation, the three below included, runs on the thread that calls the decoder.
class XsfDecoder : public Decoder {
public:
    // Length, fade and volume come from the tags; throws the resampler's error.
    XsfDecoder(const OutputSpec& spec, std::int32_t coreRate, const XsfTags& tags);

    const TrackInfo& info() const override { return info_; }
    void selectSubsong(std::int32_t index) override;
    std::uint64_t render(float* out, std::uint64_t frames) override;
    bool canSeek() const override { return true; }
    void seek(double seconds) override;
    double position() const override;
    std::vector<std::string> channels() const override { return channelNames; }
    void setChannelMuted(std::int32_t index, bool muted) override;

protected:
    // Puts the core at the start of the track, with muteMask applied.
    virtual void reset() = 0;
    // Writes up to frames interleaved stereo frames at the native rate; fewer means the core stopped.
    virtual std::uint64_t emulate(std::int16_t* out, std::uint64_t frames) = 0;
    // Hands muteMask to the core; only for backends that offer voices.
    virtual void applyMutes() {}

    void start();
    // The details every backend reports the same way: "Mini" before the format of a file that needs
    // a library, title and author from the tags.
    void describe(std::string_view backend, std::string_view format, std::string_view player, std::string_view platform,
                  const XsfTags& tags);

    TrackInfo info_;
    std::vector<std::string> channelNames; // empty: muting is not offered
    std::uint64_t muteMask = 0;            // bit n set: voice n muted

private:
    static constexpr std::uint64_t kBlockFrames = 1024;

    std::uint64_t pull(float* out, std::uint64_t frames);
    void emulateBlock();

    const std::int32_t outputRate;
    const std::int32_t nativeRate;
    Resampler resampler;
    const Resampler::Source source;
    float gain = 1.0f;
    std::uint64_t fadeStart = 0;
    std::uint64_t fadeEnd = 0;
    std::uint64_t renderedFrames = 0;
    std::array<std::int16_t, 2 * kBlockFrames> block{};
    std::uint64_t blockFrames = 0;
    std::uint64_t blockRead = 0;
    std::uint64_t emulatedFrames = 0;
    bool ended = false;
};

} // namespace qz
