/*
 * Defines the SDL functions the engine calls as thin forwarders, which reach SDL through one
 * shared LazyLibrary. Each looks up the real function by name on its first call and keeps the
 * pointer in a static local for later calls. Callers go on using SDL's own header, so names,
 * signatures and C linkage must match it.
 */
#include "core/SdlLibrary.h"

#include "LibraryNames.h"

#include <SDL2/SDL.h>

namespace qz::sdl {

LazyLibrary& library() {
    // The static reference makes the kept() call run once, at first use, even when several threads
    // arrive together.
    static LazyLibrary& opened = LazyLibrary::kept("SDL", {kSdlSoname});
    return opened;
}

} // namespace qz::sdl

// Each function hands its call on to SDL's function of the same name.
extern "C" {

void SDLCALL SDL_free(void* mem) {
    // decltype takes the pointer's type from SDL's own declaration without calling anything; the
    // quoted name decides what is looked up, so the two must change together.
    static const auto call = qz::sdl::library().function<decltype(&::SDL_free)>("SDL_free");
    call(mem);
}

// SdlAudioSubsystem checks load() first, and its short-circuit keeps this from being called when
// loading failed.
int SDLCALL SDL_InitSubSystem(Uint32 flags) {
    static const auto call = qz::sdl::library().function<decltype(&::SDL_InitSubSystem)>("SDL_InitSubSystem");
    return call(flags);
}

void SDLCALL SDL_QuitSubSystem(Uint32 flags) {
    static const auto call = qz::sdl::library().function<decltype(&::SDL_QuitSubSystem)>("SDL_QuitSubSystem");
    call(flags);
}

SDL_AudioDeviceID SDLCALL SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                              SDL_AudioSpec* obtained, int allowed_changes) {
    static const auto call = qz::sdl::library().function<decltype(&::SDL_OpenAudioDevice)>("SDL_OpenAudioDevice");
    return call(device, iscapture, desired, obtained, allowed_changes);
}

void SDLCALL SDL_CloseAudioDevice(SDL_AudioDeviceID dev) {
    static const auto call = qz::sdl::library().function<decltype(&::SDL_CloseAudioDevice)>("SDL_CloseAudioDevice");
    call(dev);
}

void SDLCALL SDL_PauseAudioDevice(SDL_AudioDeviceID dev, int pause_on) {
    static const auto call = qz::sdl::library().function<decltype(&::SDL_PauseAudioDevice)>("SDL_PauseAudioDevice");
    call(dev, pause_on);
}

SDL_AudioStatus SDLCALL SDL_GetAudioDeviceStatus(SDL_AudioDeviceID dev) {
    static const auto call =
        qz::sdl::library().function<decltype(&::SDL_GetAudioDeviceStatus)>("SDL_GetAudioDeviceStatus");
    return call(dev);
}

// The text stored in *name is allocated by SDL, so the caller releases it with SDL_free.
int SDLCALL SDL_GetDefaultAudioInfo(char** name, SDL_AudioSpec* spec, int iscapture) {
    static const auto call =
        qz::sdl::library().function<decltype(&::SDL_GetDefaultAudioInfo)>("SDL_GetDefaultAudioInfo");
    return call(name, spec, iscapture);
}

const char* SDLCALL SDL_GetCurrentAudioDriver(void) {
    static const auto call =
        qz::sdl::library().function<decltype(&::SDL_GetCurrentAudioDriver)>("SDL_GetCurrentAudioDriver");
    return call();
}

} // extern "C"
