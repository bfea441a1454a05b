#include "decoders/chip/DigimixPlayer.h"

#include <algorithm>
#include <cmath>

namespace qz {

DigimixPlayer::DigimixPlayer(YmDigimix song, std::int32_t rate) : song_(std::move(song)), rate_(rate) {
    double start = 0;
    for (const YmDigimix::Block& block : song_.blocks) {
        blockStarts_.push_back(start);
        start += static_cast<double>(block.repeats) * block.length * rate_ / block.rate;
    }
    blockStarts_.push_back(start);
    totalFrames_ = static_cast<std::uint64_t>(start);
}

void DigimixPlayer::seek(std::uint64_t frame) {
    position_ = std::min(frame, totalFrames_);
    const auto after = std::upper_bound(blockStarts_.begin(), blockStarts_.end() - 1, static_cast<double>(position_));
    block_ = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, after - blockStarts_.begin() - 1));
}

void DigimixPlayer::render(float* out, std::uint64_t frames) {
    for (std::uint64_t i = 0; i < frames; ++i, ++position_) {
        const auto at = static_cast<double>(position_);
        while (block_ + 1 < song_.blocks.size() && at >= blockStarts_[block_ + 1]) {
            ++block_;
        }
        const YmDigimix::Block& block = song_.blocks[block_];
        // Samples into the block's current repeat.
        const double played = std::fmod((at - blockStarts_[block_]) * block.rate / rate_, block.length);
        const auto index = std::min(static_cast<std::uint32_t>(played), block.length - 1);
        const double fraction = played - index;
        const std::int8_t* samples = song_.bank.data() + block.start;
        const double next = index + 1 < block.length ? samples[index + 1] : samples[index];
        const auto value = static_cast<float>((samples[index] + (next - samples[index]) * fraction) / 128.0);
        out[2 * i] = value;
        out[2 * i + 1] = value;
    }
}

} // namespace qz
