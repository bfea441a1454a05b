#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace qz {

// A lock-free ring of interleaved stereo float frames for exactly one producer thread and one
// consumer thread. Each side acquires a contiguous region (up to the wrap point, so a second round
// may be needed), fills or reads it, and commits what it used; the other side sees the frames only
// after the commit.
class PcmRing {
public:
    // Throws std::bad_alloc when the frames cannot be allocated.
    explicit PcmRing(std::uint64_t capacityFrames);
    PcmRing(const PcmRing&) = delete;
    PcmRing& operator=(const PcmRing&) = delete;

    std::uint64_t capacity() const { return capacity_; }

    // Producer side.
    std::uint64_t availableWrite() const;
    // Grants up to frames free frames at the returned pointer; frames becomes the count granted.
    float* acquireWrite(std::uint64_t& frames);
    // At most the count granted by the last acquireWrite.
    void commitWrite(std::uint64_t frames);

    // Consumer side.
    std::uint64_t availableRead() const;
    const float* acquireRead(std::uint64_t& frames);
    void commitRead(std::uint64_t frames);

private:
    // The contiguous part of the next frames (counted from the start of the stream) that fits.
    float* region(std::uint64_t count, std::uint64_t& frames, std::uint64_t available) const;

    std::uint64_t capacity_;
    std::unique_ptr<float[]> frames_;
    // Frames ever written and ever read; their difference is the fill.
    alignas(64) std::atomic<std::uint64_t> writeCount_{0};
    alignas(64) std::atomic<std::uint64_t> readCount_{0};
};

} // namespace qz
