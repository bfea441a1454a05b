#include "decoders/midi/FluidSynthDecoder.h"

#include <mutex>

namespace qz::fluidsynth {
namespace {

// Guards currentSoundFont.
std::mutex globalMutex;
std::string currentSoundFont;

} // namespace

void setSoundFont(const std::string& path) {
    const std::lock_guard lock(globalMutex);
    currentSoundFont = path;
}

std::string soundFont() {
    const std::lock_guard lock(globalMutex);
    return currentSoundFont;
}

} // namespace qz::fluidsynth
