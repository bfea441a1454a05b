#pragma once

#include "core/LazyLibrary.h"

namespace qz::sdl {

// SDL, opened with the first playback device rather than with the engine: the engine defines the SDL
// functions it calls itself, and each finds SDL's own at its first call.
LazyLibrary& library();

} // namespace qz::sdl
