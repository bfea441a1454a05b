#pragma once

// Another library's rendering of the same register writes: game-music-emu's own chip cores, fed a
// file made in the test.
#include <gme/gme.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qz::test {

// Interleaved stereo frames of a file's first track as game-music-emu plays it at `rate`; empty,
// with the test failed, when the library refuses the file.
inline std::vector<float> renderWithGme(const std::vector<std::uint8_t>& file, int rate, std::size_t frames) {
    Music_Emu* opened = nullptr;
    if (const char* error = gme_open_data(file.data(), static_cast<long>(file.size()), &opened, rate)) {
        ADD_FAILURE() << "game-music-emu refuses the file: " << error;
        return {};
    }
    const std::unique_ptr<Music_Emu, decltype(&gme_delete)> emu(opened, gme_delete);
    gme_ignore_silence(emu.get(), 1);
    if (const char* error = gme_start_track(emu.get(), 0)) {
        ADD_FAILURE() << "game-music-emu does not start the track: " << error;
        return {};
    }
    std::vector<short> samples(2 * frames);
    if (const char* error = gme_play(emu.get(), static_cast<int>(samples.size()), samples.data())) {
        ADD_FAILURE() << "game-music-emu does not play: " << error;
        return {};
    }
    std::vector<float> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        out[i] = samples[i] / 32768.0f;
    }
    return out;
}

} // namespace qz::test
