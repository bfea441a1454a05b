#pragma once

#include "core/Decoder.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qz::test {

// What a program that does to its machine what no rip should did to its track, and how long that
// took: "played" when all the frames asked for came, "ended early" when the track ended before,
// else the message it failed with, at the open or while rendering.
struct HostileRun {
    std::string outcome;
    double seconds = 0;
};

inline HostileRun runHostile(const std::function<std::unique_ptr<Decoder>()>& open, std::uint64_t frames) {
    const auto started = std::chrono::steady_clock::now();
    HostileRun run{"played"};
    try {
        const std::unique_ptr<Decoder> decoder = open();
        std::vector<float> block(2 * 1024);
        for (std::uint64_t done = 0; done < frames;) {
            const std::uint64_t n = decoder->render(block.data(), std::min<std::uint64_t>(1024, frames - done));
            if (n == 0) {
                run.outcome = "ended early";
                break;
            }
            done += n;
        }
    } catch (const DecoderError& error) {
        run.outcome = error.what();
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return run;
}

// A bound no hostile program may keep its track (or the thread that plays it) busy past; the
// renders above take milliseconds, so this only catches a hang.
inline constexpr double kHostileSeconds = 20;

} // namespace qz::test
