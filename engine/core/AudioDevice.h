#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qz {

// Called on the device's own thread for every period: fill up to frames interleaved stereo float
// frames into out, which arrives already silent. It must not block, lock or allocate.
using AudioCallback = std::function<void(float* out, std::uint32_t frames)>;

// A playback device in 32-bit float stereo at the rate it was opened with. Opened stopped; start,
// stop and the destructor are called from the thread that owns the device.
class AudioDevice {
public:
    // Stops the device; no callback runs any more once it returns.
    virtual ~AudioDevice() = default;
    // False when the device could not start; it may be asked again.
    virtual bool start() = 0;
    // No callback runs any more once it returns.
    virtual void stop() = 0;
    // The device's name as its system reports it, UTF-8.
    virtual std::string name() const = 0;
};

using AudioDeviceOpener = std::function<std::unique_ptr<AudioDevice>(std::int32_t sampleRate, AudioCallback)>;

// The system's default playback device; throws std::runtime_error("impossibile aprire il
// dispositivo audio") when there is none or it refuses the format.
std::unique_ptr<AudioDevice> openSdlAudioDevice(std::int32_t sampleRate, AudioCallback callback);

// A device without sound that calls back at the real-time pace on a thread of its own, for
// machines without a sound card (QUAVERLARK_AUDIO=null).
std::unique_ptr<AudioDevice> openNullAudioDevice(std::int32_t sampleRate, AudioCallback callback);

} // namespace qz
