#pragma once

#include "core/AudioDevice.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qz {

// The default playback device in 32-bit float stereo, fed from a lock-free ring. One thread writes
// and controls (the player's render and calling threads, serialised by the player's lock); the
// device thread takes frames out in its callback, which never locks: it drops frames a flush has
// discarded, plays silence while paused, counts what it played and applies the volume.
// QUAVERLARK_AUDIO=null plays into the null device instead of the system's.
class AudioOutput {
public:
    // Throws std::runtime_error "impossibile allocare il buffer audio" or "impossibile aprire il
    // dispositivo audio". The device is opened but not started.
    AudioOutput(std::int32_t sampleRate, double seconds);
    // The same with the device opened by openDevice.
    AudioOutput(std::int32_t sampleRate, double seconds, const AudioDeviceOpener& openDevice);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // A failed start is silent; a later start tries again.
    void start();
    void stop();
    void setPaused(bool paused);
    // No range check: the player clamps.
    void setVolume(float volume);
    // Everything written so far is dropped unheard at the next callback.
    void flush();
    std::uint64_t writableFrames() const;
    // Frames written and neither played nor flushed; may be stale by one callback.
    std::uint64_t queuedFrames() const;
    // Copies up to count interleaved stereo frames into the ring; returns how many fitted.
    std::uint64_t write(const float* frames, std::uint64_t count);
    // A count that moves on with every wake(), and whenever the device makes room for a waiting
    // writer. Read it before checking for work, then wait with what was read: no wake is lost.
    std::uint32_t wakes() const;
    // Sleeps until wakes() differs from seen or, with room above 0, the ring has room for that many
    // frames. For the writing thread only.
    void wait(std::uint32_t seen, std::uint64_t room);
    void wake();
    // At most 255 bytes of UTF-8.
    std::string deviceName() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace qz
