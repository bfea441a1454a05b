#pragma once

#include "decoders/chip/YmFile.h"

#include <array>
#include <cstdint>
#include <optional>

namespace qz {

// Plays a YM Tracker tune at an output rate: at each frame's start every voice takes its line (rate,
// volume, loop and perhaps a new sample), then plays its sample by linear interpolation, looping or
// stopping at its end. The voices are mixed so that all of them at full volume reach full scale.
// Positions move in fixed point, so that a seek, which moves them without sound, lands on exactly
// what playing through gives. One owner, one thread.
class YmTrackerPlayer {
public:
    YmTrackerPlayer(YmTracker song, std::int32_t rate);

    std::uint64_t totalFrames() const { return frameStart(frameCount()); }
    std::uint64_t position() const { return position_; }
    // The next frame rendered is `frame` from the start (at most the total).
    void seek(std::uint64_t frame);
    // Writes the next frames as interleaved stereo, the same value on both sides; nothing beyond the
    // total frames is asked for.
    void render(float* out, std::uint64_t frames);

private:
    struct Voice {
        std::optional<std::size_t> sample; // none: silent
        std::uint64_t position = 0;        // 32.32 samples
        std::uint64_t step = 0;            // 32.32 samples per output frame
        std::uint32_t volume = 0;
        bool loops = false;
    };

    std::uint64_t frameCount() const { return song_.lines.size() / song_.voices; }
    std::uint64_t frameStart(std::uint64_t frame) const;
    void applyFrame(std::uint64_t frame);
    // Moves a voice on by frames output frames, as stepping it one at a time would.
    void advance(Voice& voice, std::uint64_t frames) const;

    YmTracker song_;
    std::int32_t rate_;
    std::array<Voice, YmTracker::kMaxVoices> voices_{};
    std::uint64_t position_ = 0;
    std::uint64_t nextFrame_ = 0; // the next frame of the tune to apply
};

} // namespace qz
