// Its own program: it replaces the global allocation functions to make one chosen allocation fail.
#include "decoders/chip/MdxDecoder.h"

#include "engine/decoders/chip/MdxFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> failNextAllocation{false};

} // namespace

void* operator new(std::size_t size) {
    if (failNextAllocation.exchange(false)) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace qz {
namespace {

// A seek rebuilds the song; when that fails the decoder is over, and stays usable.
TEST(MdxReopen, FailedRestartLeavesTheDecoderEnded) {
    test::MdxSpec spec;
    spec.tracks[0].voice(1).note(40, 96).note(47, 96);
    const auto decoder = MdxDecoderFactory().open(test::sourceOf("song.mdx", test::makeMdx(spec)), OutputSpec{48000});
    std::vector<float> block(2048);
    ASSERT_EQ(decoder->render(block.data(), 1024), 1024u);
    failNextAllocation = true;
    EXPECT_THROW(decoder->seek(1.0), std::bad_alloc);
    EXPECT_FALSE(failNextAllocation);
    EXPECT_EQ(decoder->render(block.data(), 1024), 0u);
    decoder->setChannelMuted(0, true);
    decoder->setChannelMuted(0, false);
    EXPECT_EQ(decoder->render(block.data(), 1024), 0u);
    decoder->seek(1.0); // a later seek brings the song back
    EXPECT_EQ(decoder->render(block.data(), 1024), 1024u);
    EXPECT_GT(test::peak(block), 0.01);
}

} // namespace
} // namespace qz
