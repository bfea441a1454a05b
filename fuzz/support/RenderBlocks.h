#pragma once

#include "core/Decoder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qz::fuzz {

// Renders up to `blocks` blocks of 1024 frames, stopping at the track's end. A decoder that gives
// more frames than asked is a fault, whatever its input.
inline void renderBlocks(Decoder& decoder, int blocks) {
    constexpr std::uint64_t kBlock = 1024;
    std::vector<float> out(2 * kBlock);
    for (int i = 0; i < blocks; ++i) {
        const std::uint64_t frames = decoder.render(out.data(), kBlock);
        if (frames > kBlock) {
            std::fprintf(stderr, "render gave %llu frames for %llu\n", static_cast<unsigned long long>(frames),
                         static_cast<unsigned long long>(kBlock));
            std::abort();
        }
        if (frames == 0) {
            return;
        }
    }
}

} // namespace qz::fuzz
