#include "core/AudioDevice.h"

#include "core/SdlLibrary.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <stdexcept>

namespace qz {
namespace {

struct SdlAudioSubsystem {
    SdlAudioSubsystem() {
        if (!sdl::library().load() || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            throw std::runtime_error("impossibile aprire il dispositivo audio");
        }
    }
    ~SdlAudioSubsystem() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
    SdlAudioSubsystem(const SdlAudioSubsystem&) = delete;
    SdlAudioSubsystem& operator=(const SdlAudioSubsystem&) = delete;
};

struct SdlFree {
    void operator()(char* text) const { SDL_free(text); }
};

// A period of about 20 ms, as a power of two the way SDL prefers it: the device's thread wakes half as
// often as at 10 ms, and every 33 ms poll of the player still finds new sound played since the last.
Uint16 periodFrames(std::int32_t sampleRate) {
    Uint16 frames = 64;
    while (frames < 4096 && frames < sampleRate / 50) {
        frames = static_cast<Uint16>(frames * 2);
    }
    return frames;
}

class SdlAudioDevice : public AudioDevice {
public:
    SdlAudioDevice(std::int32_t sampleRate, AudioCallback callback) : callback_(std::move(callback)) {
        SDL_AudioSpec wanted{};
        wanted.freq = sampleRate;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = 2;
        wanted.samples = periodFrames(sampleRate);
        wanted.callback = &SdlAudioDevice::fill;
        wanted.userdata = this;
        // No changes allowed: SDL converts to whatever the hardware takes.
        SDL_AudioSpec obtained{};
        id_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (id_ == 0) {
            throw std::runtime_error("impossibile aprire il dispositivo audio");
        }
        name_ = defaultDeviceName();
    }

    ~SdlAudioDevice() override { SDL_CloseAudioDevice(id_); }

    bool start() override {
        SDL_PauseAudioDevice(id_, 0);
        return SDL_GetAudioDeviceStatus(id_) == SDL_AUDIO_PLAYING;
    }

    // SDL takes the device's lock to pause it, so no callback is running once this returns.
    void stop() override { SDL_PauseAudioDevice(id_, 1); }

    std::string name() const override { return name_; }

private:
    static void SDLCALL fill(void* self, Uint8* stream, int bytes) {
        std::memset(stream, 0, static_cast<std::size_t>(bytes));
        const auto frames = static_cast<std::uint32_t>(bytes / static_cast<int>(2 * sizeof(float)));
        static_cast<SdlAudioDevice*>(self)->callback_(reinterpret_cast<float*>(stream), frames);
    }

    // SDL names the default device only through this query (which may ask the sound server); when
    // the driver cannot tell, the driver's own name says where the sound goes.
    static std::string defaultDeviceName() {
        char* raw = nullptr;
        SDL_AudioSpec spec{};
        if (SDL_GetDefaultAudioInfo(&raw, &spec, 0) == 0 && raw != nullptr) {
            const std::unique_ptr<char, SdlFree> name(raw);
            return name.get();
        }
        const char* driver = SDL_GetCurrentAudioDriver();
        return std::string("dispositivo predefinito (") + (driver != nullptr ? driver : "SDL") + ")";
    }

    SdlAudioSubsystem subsystem_;
    AudioCallback callback_;
    SDL_AudioDeviceID id_ = 0;
    std::string name_;
};

} // namespace

std::unique_ptr<AudioDevice> openSdlAudioDevice(std::int32_t sampleRate, AudioCallback callback) {
    return std::make_unique<SdlAudioDevice>(sampleRate, std::move(callback));
}

} // namespace qz
