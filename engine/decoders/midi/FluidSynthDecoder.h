#pragma once

#include <string>

// The SoundFont that later opens of the "fluidsynth" backend load, process-wide and kept under
// that backend's lock. Any thread; the only failure is a failed lock (std::system_error).
namespace qz::fluidsynth {

// Any text, the empty one included; the path is not checked. Open decoders keep theirs.
void setSoundFont(const std::string& path);

// The path last set; the empty text before any.
std::string soundFont();

} // namespace qz::fluidsynth
