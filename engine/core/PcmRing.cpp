#include "core/PcmRing.h"

#include <algorithm>

namespace qz {

PcmRing::PcmRing(std::uint64_t capacityFrames)
    : capacity_(capacityFrames), frames_(std::make_unique<float[]>(2 * capacityFrames)) {}

std::uint64_t PcmRing::availableWrite() const {
    return capacity_ - (writeCount_.load(std::memory_order_relaxed) - readCount_.load(std::memory_order_acquire));
}

float* PcmRing::region(std::uint64_t count, std::uint64_t& frames, std::uint64_t available) const {
    const std::uint64_t offset = count % capacity_;
    frames = std::min({frames, available, capacity_ - offset});
    return frames_.get() + 2 * offset;
}

float* PcmRing::acquireWrite(std::uint64_t& frames) {
    return region(writeCount_.load(std::memory_order_relaxed), frames, availableWrite());
}

void PcmRing::commitWrite(std::uint64_t frames) {
    writeCount_.store(writeCount_.load(std::memory_order_relaxed) + frames, std::memory_order_release);
}

std::uint64_t PcmRing::availableRead() const {
    return writeCount_.load(std::memory_order_acquire) - readCount_.load(std::memory_order_relaxed);
}

const float* PcmRing::acquireRead(std::uint64_t& frames) {
    return region(readCount_.load(std::memory_order_relaxed), frames, availableRead());
}

void PcmRing::commitRead(std::uint64_t frames) {
    readCount_.store(readCount_.load(std::memory_order_relaxed) + frames, std::memory_order_release);
}

} // namespace qz
