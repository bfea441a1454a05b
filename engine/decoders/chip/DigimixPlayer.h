#pragma once

#include "decoders/chip/YmFile.h"

#include <cstdint>
#include <vector>

namespace qz {

// Plays a YM Digimix tune at an output rate: its blocks in order, each as often as it repeats, every
// sample reached by linear interpolation at the block's own rate. Each output frame is worked out
// from its place in the tune alone, so a seek lands on exactly what playing through gives. One
// owner, one thread.
class DigimixPlayer {
public:
    DigimixPlayer(YmDigimix song, std::int32_t rate);

    std::uint64_t totalFrames() const { return totalFrames_; }
    std::uint64_t position() const { return position_; }
    // The next frame rendered is `frame` from the start (at most the total).
    void seek(std::uint64_t frame);
    // Writes the next frames as interleaved stereo, the same value on both sides, within full scale;
    // nothing beyond the total frames is asked for.
    void render(float* out, std::uint64_t frames);

private:
    YmDigimix song_;
    double rate_;
    std::vector<double> blockStarts_; // output frame each block begins at, and the end last
    std::uint64_t totalFrames_ = 0;
    std::uint64_t position_ = 0;
    std::size_t block_ = 0; // the block the position lies in
};

} // namespace qz
