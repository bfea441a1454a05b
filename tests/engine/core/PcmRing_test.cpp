/*
 * Exercises a ring of stereo frames whose two sides work by acquire, then commit. The caller
 * passes the number of frames it wants, the ring lowers it to what is contiguous, and only a
 * commit makes the frames visible to the other side or frees their space. The first test follows
 * the indices by hand on one thread, the second streams through a small ring between two.
 */
#include "core/PcmRing.h"

#include <gtest/gtest.h>

#include <thread>

namespace qz {
namespace {

TEST(PcmRing, AcquireGrantsUpToTheWrapPointAndTheFreeSpace) {
    PcmRing ring(10);
    EXPECT_EQ(ring.availableWrite(), 10u);
    EXPECT_EQ(ring.availableRead(), 0u);

    std::uint64_t frames = 7;
    float* slot = ring.acquireWrite(frames);
    ASSERT_EQ(frames, 7u);
    for (int i = 0; i < 14; ++i) {
        slot[i] = static_cast<float>(i);
    }
    // Nothing is visible before the commit.
    EXPECT_EQ(ring.availableRead(), 0u);
    ring.commitWrite(7);
    EXPECT_EQ(ring.availableRead(), 7u);
    EXPECT_EQ(ring.availableWrite(), 3u);

    frames = 5;
    const float* read = ring.acquireRead(frames);
    ASSERT_EQ(frames, 5u);
    // Sample 9 is the right side of the fifth frame, the last one granted.
    EXPECT_EQ(read[9], 9.0f);
    ring.commitRead(5);

    // 8 frames are free, but only 3 lie before the wrap point.
    frames = 8;
    // Seven frames were written and five read, so two are held; writing resumes at place 7 of 10.
    ring.acquireWrite(frames);
    EXPECT_EQ(frames, 3u);
    ring.commitWrite(3);
    frames = 8;
    slot = ring.acquireWrite(frames);
    EXPECT_EQ(frames, 5u);
    ring.commitWrite(5);
    EXPECT_EQ(ring.availableWrite(), 0u);
    frames = 1;
    ring.acquireWrite(frames);
    EXPECT_EQ(frames, 0u);

    frames = 100;
    read = ring.acquireRead(frames);
    EXPECT_EQ(frames, 5u);
    // Reading resumes at frame 5, whose left sample was written as 5 * 2 = 10. The grant stops at
    // the wrap point although ten frames are held.
    EXPECT_EQ(read[0], 10.0f);
}

// One producer and one consumer on their own threads: every frame arrives once, in order.
TEST(PcmRing, CarriesAStreamBetweenTwoThreadsInOrder) {
    PcmRing ring(333);
    // Stays below 2^24, so each frame index is exact as a float.
    constexpr std::uint64_t total = 200000;
    std::thread producer([&] {
        std::uint64_t next = 0;
        while (next < total) {
            std::uint64_t frames = std::min<std::uint64_t>(97, total - next);
            float* slot = ring.acquireWrite(frames);
            for (std::uint64_t i = 0; i < frames; ++i) {
                slot[2 * i] = static_cast<float>(next + i);
                slot[2 * i + 1] = -static_cast<float>(next + i);
            }
            // A full ring grants zero frames; committing zero is harmless, and the loop then
            // yields and tries again.
            ring.commitWrite(frames);
            next += frames;
            if (frames == 0) {
                std::this_thread::yield();
            }
        }
    });
    std::uint64_t expected = 0;
    std::uint64_t mismatches = 0;
    while (expected < total) {
        std::uint64_t frames = 150;
        const float* read = ring.acquireRead(frames);
        // The expected index moves on with each frame received, so a lost, repeated or swapped
        // frame shows up as a mismatch.
        for (std::uint64_t i = 0; i < frames; ++i, ++expected) {
            mismatches +=
                read[2 * i] != static_cast<float>(expected) || read[2 * i + 1] != -static_cast<float>(expected);
        }
        ring.commitRead(frames);
        if (frames == 0) {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(ring.availableRead(), 0u);
}

} // namespace
} // namespace qz
