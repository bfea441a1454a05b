#include "decoders/chip/ZxRowTracker.h"

#include <algorithm>
#include <string>

namespace qz::zx {
namespace {

constexpr std::uint8_t kEndOfList = 0xFF;

} // namespace

ZxRowTracker::ZxRowTracker(std::span<const std::uint8_t> bytes, std::string_view format, std::uint8_t endOfPattern)
    : module_(bytes, format), endOfPattern_(endOfPattern) {
    delay_ = module_.at(0) == 0 ? 256 : module_.at(0);
}

void ZxRowTracker::readPositionList(std::size_t at, std::size_t loop, std::size_t patterns) {
    for (; module_.at(at) != kEndOfList && list_.size() < 256; ++at) {
        list_.push_back(module_.at(at));
    }
    patterns_ = patterns;
    setPositions(list_.size(), loop);
}

void ZxRowTracker::setPositions(std::size_t count, std::size_t loop) {
    if (count == 0) {
        module_.fail("la lista delle posizioni è vuota");
    }
    count_ = count;
    loop_ = loop < count ? loop : 0;
}

void ZxRowTracker::startPosition(std::size_t position) {
    startPattern(patterns_ + 6 * std::size_t{list_[position]});
}

void ZxRowTracker::startPattern(std::size_t entry) {
    for (std::size_t c = 0; c < cursors_.size(); ++c) {
        cursors_[c] = module_.le16(entry + 2 * c);
    }
}

std::size_t ZxRowTracker::le16At(std::size_t channel) {
    const std::size_t value = module_.le16(cursors_[channel]);
    cursors_[channel] += 2;
    return value;
}

void ZxRowTracker::setEnvelope(std::uint8_t shape, std::uint16_t period) {
    shape_ = shape;
    envelopePeriod_ = period;
    shapePending_ = true;
}

bool ZxRowTracker::tick(std::span<ChipFrame> chips) {
    if (--delayCounter_ <= 0) {
        if (--skipCounters_[0] < 0) {
            if (patternEnds()) {
                if (position_ + 1 >= count_) {
                    position_ = loop_;
                    startPosition(position_);
                    delayCounter_ = 1;
                    return false;
                }
                startPosition(++position_);
                if (patternEnds()) {
                    module_.fail("il pattern della posizione " + std::to_string(position_) + " è vuoto");
                }
            }
            skipCounters_[0] = readRow(0);
        }
        for (std::size_t c = 1; c < skipCounters_.size(); ++c) {
            if (--skipCounters_[c] < 0) {
                skipCounters_[c] = readRow(c);
            }
        }
        delayCounter_ = delay_;
    }
    ChipFrame& chip = chips[0];
    chip.regs[7] = playVoices(chip);
    chip.regs[11] = static_cast<std::uint8_t>(envelopePeriod_);
    chip.regs[12] = static_cast<std::uint8_t>(envelopePeriod_ >> 8);
    if (shapePending_) {
        chip.regs[13] = shape_;
        chip.shapeWritten = true;
        shapePending_ = false;
    }
    return true;
}

bool listLeadsToPatternTable(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t patterns) {
    if (patterns <= at + 1 || patterns > bytes.size() || bytes[patterns - 1] != kEndOfList) {
        return false;
    }
    const auto last = bytes.begin() + static_cast<std::ptrdiff_t>(patterns - 1);
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(at);
    if (std::find(first, last, kEndOfList) != last) {
        return false;
    }
    const std::size_t highest = *std::max_element(first, last);
    return patterns + 6 * (highest + 1) <= bytes.size();
}

} // namespace qz::zx
