#pragma once

#include "core/LazyLibrary.h"

namespace qz::mgba {

// mGBA, opened the first time the GSF backend opens a file rather than with the engine: the engine
// defines the mGBA functions it calls itself, and each finds mGBA's own at its first call.
LazyLibrary& library();

} // namespace qz::mgba
