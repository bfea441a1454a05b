#include "skins/modern/Fraction.h"

#include <algorithm>
#include <cmath>

namespace modern {

std::optional<double> knownDuration(const CoreStatus& status) {
    if (status.duration && std::isfinite(*status.duration) && *status.duration > 0.0) {
        return status.duration;
    }
    return std::nullopt;
}

std::optional<double> playedFraction(const CoreStatus& status) {
    const auto duration = knownDuration(status);
    if (!duration || !std::isfinite(status.position)) {
        return std::nullopt;
    }
    return std::clamp(status.position / *duration, 0.0, 1.0);
}

} // namespace modern
