#pragma once

#include "PlaybackState.h"

#include <optional>

// The playback status as the engine reports it. The default value is the idle status: no duration,
// which is not the same as a known duration of zero.
struct CoreStatus {
    PlaybackState state = PlaybackState::idle;
    // Seconds heard so far.
    double position = 0.0;
    std::optional<double> duration;
    // 0-based.
    int subsong = 0;
    int subsongCount = 0;
};
