#pragma once

#include "core/LazyLibrary.h"

namespace qz::sndfile {

// libsndfile, opened the first time the sampled-audio backend opens a file rather than with the
// engine, together with the codec libraries it brings. The engine defines the libsndfile functions it
// calls itself, and each finds libsndfile's own at its first call.
LazyLibrary& library();

} // namespace qz::sndfile
