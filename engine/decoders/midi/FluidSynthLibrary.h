#pragma once

#include "core/LazyLibrary.h"

namespace qz::fluidsynth {

// FluidSynth, opened the first time the "fluidsynth" backend opens a file rather than with the engine:
// the engine defines the FluidSynth functions it calls itself, and each finds FluidSynth's own at its
// first call.
LazyLibrary& library();

} // namespace qz::fluidsynth
