#include "decoders/chip/ZxRowPlayer.h"

#include <algorithm>

namespace qz::zx {

bool RowPlayer::tick(std::span<ChipFrame> chips) {
    if (--delay_ <= 0) {
        if (patternEnded()) {
            if (position_ + 1 >= count_) {
                begin(loop_);
                return false;
            }
            begin(position_ + 1);
        }
        readRow();
        delay_ = std::max(1, rowLength());
    }
    ChipFrame& chip = chips[0];
    chip.regs[7] = 0;
    playChannels(chip);
    if (shape_) {
        chip.regs[13] = *shape_;
        chip.shapeWritten = true;
        shape_.reset();
    }
    chip.regs[11] = static_cast<std::uint8_t>(envelopePeriod_);
    chip.regs[12] = static_cast<std::uint8_t>(envelopePeriod_ >> 8);
    return true;
}

void RowPlayer::start(std::size_t count, std::size_t loop) {
    count_ = count;
    loop_ = loop;
    begin(0);
}

void RowPlayer::begin(std::size_t position) {
    position_ = position;
    delay_ = 1;
    startPosition(position);
}

} // namespace qz::zx
