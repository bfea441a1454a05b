#pragma once

#include "core/CoreStatus.h"

#include <optional>

namespace modern {

// The status's duration when it is a real length: none, zero, negative and non-finite durations are
// unknown alike.
std::optional<double> knownDuration(const CoreStatus& status);
// How far the track has played, 0..1; none without a known duration.
std::optional<double> playedFraction(const CoreStatus& status);

} // namespace modern
