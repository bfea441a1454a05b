#include "AdpcmB.h"

#include <algorithm>

namespace qz::chips {
namespace {

constexpr std::array<std::int32_t, 8> kDeltaScale = {57, 57, 57, 57, 77, 102, 128, 153};

constexpr std::uint8_t kStart = 0x80;
constexpr std::uint8_t kRecord = 0x40;
constexpr std::uint8_t kMemory = 0x20;
constexpr std::uint8_t kRepeat = 0x10;
constexpr std::uint8_t kReset = 0x01;

} // namespace

AdpcmB::AdpcmB() : memory_(kMemorySize, 0) {
    reset();
}

void AdpcmB::reset() {
    regs_ = {};
    writeAddress_ = 0;
    playing_ = false;
    position_ = 0;
    end_ = 0;
    fraction_ = 0;
    accumulator_ = 0;
    previous_ = 0;
    delta_ = 127;
}

// Addresses count in units of 32 bytes with an 8-bit memory bus, of 4 bytes with a 1-bit one.
std::uint32_t AdpcmB::address(std::uint32_t reg) const {
    const std::uint32_t value = regs_[reg] | (regs_[reg + 1] << 8);
    return value << ((regs_[1] & 0x02) != 0 ? 5 : 2);
}

void AdpcmB::startPlayback() {
    position_ = (address(2) % kMemorySize) * 2;
    end_ = std::min<std::uint32_t>(address(4) + ((regs_[1] & 0x02) != 0 ? 32 : 4), kMemorySize) * 2;
    fraction_ = 0;
    accumulator_ = 0;
    previous_ = 0;
    delta_ = 127;
    playing_ = position_ < end_;
}

void AdpcmB::write(int reg, std::uint8_t value) {
    if (reg < 0 || reg > 0x10) {
        return;
    }
    if (reg == 0x10) {
        return; // flag control: the status is not read here
    }
    regs_[static_cast<std::size_t>(reg)] = value;
    if (reg == 0x00) {
        if ((value & kReset) != 0) {
            playing_ = false;
            return;
        }
        if ((value & (kRecord | kMemory)) == (kRecord | kMemory)) {
            playing_ = false;
            writeAddress_ = address(2) % kMemorySize;
        } else if ((value & kStart) != 0) {
            startPlayback();
        } else {
            playing_ = false;
        }
    } else if (reg == 0x08 && (regs_[0] & (kRecord | kMemory)) == (kRecord | kMemory)) {
        memory_[writeAddress_] = value;
        writeAddress_ = (writeAddress_ + 1) % kMemorySize;
    }
}

void AdpcmB::decodeNext() {
    if (position_ >= end_) {
        if ((regs_[0] & kRepeat) == 0) {
            playing_ = false;
            accumulator_ = 0;
            previous_ = 0;
            return;
        }
        startPlayback();
    }
    const std::uint8_t byte = memory_[position_ / 2];
    const int nibble = (position_ & 1) == 0 ? byte >> 4 : byte & 0x0F;
    ++position_;
    const int magnitude = nibble & 7;
    const std::int32_t difference = (2 * magnitude + 1) * delta_ / 8;
    previous_ = accumulator_;
    accumulator_ = std::clamp(accumulator_ + ((nibble & 8) != 0 ? -difference : difference), -32768, 32767);
    delta_ = std::clamp(delta_ * kDeltaScale[static_cast<std::size_t>(magnitude)] / 64, 127, 24576);
}

void AdpcmB::step(std::int32_t& left, std::int32_t& right) {
    if (!playing_) {
        return;
    }
    fraction_ += regs_[9] | (regs_[10] << 8);
    while (fraction_ >= 0x10000 && playing_) {
        fraction_ -= 0x10000;
        decodeNext();
    }
    // Between two decoded samples the chip interpolates linearly.
    const std::int64_t sample = previous_ + (static_cast<std::int64_t>(accumulator_ - previous_) * fraction_ >> 16);
    const auto value = static_cast<std::int32_t>(sample * regs_[11] / 256 / 2);
    if ((regs_[1] & 0x80) != 0) {
        left += value;
    }
    if ((regs_[1] & 0x40) != 0) {
        right += value;
    }
}

} // namespace qz::chips
