#include "decoders/chip/ZxRowPlayer.h"

#include <algorithm>
#include <string>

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
    if (count == 0) {
        module_.fail("la lista delle posizioni è vuota");
    }
    count_ = count;
    loop_ = loop < count ? loop : 0;
    begin(0);
}

void RowPlayer::begin(std::size_t position) {
    position_ = position;
    delay_ = 1;
    startPosition(position);
    if (patternEnded()) {
        module_.fail("il pattern della posizione " + std::to_string(position) + " è vuoto");
    }
}

std::uint16_t RowPlayer::nextLe16(PatternCursor& ch) {
    const std::uint16_t value = module_.le16(ch.cursor);
    ch.cursor += 2;
    return value;
}

} // namespace qz::zx
