#pragma once

#include "core/AudioOutput.h"
#include "core/Decoder.h"
#include "core/Vividtone.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qz {

// Plays one decoder at a time on the playback device. A render thread of its own pulls 1024-frame
// blocks from the decoder while the output has room, passes them through Vividtone and feeds the
// output and a one-second scope ring; in between it sleeps. Every operation is called from the thread
// that calls the engine; the render thread and the operations meet under the player's mutex, held for
// a whole block, so a play, seek, subsong change or stop never meets a half-handled block.
class Player {
public:
    struct Status {
        std::int32_t state = 0; // 0 no decoder, 1 playing, 2 paused, 3 ended
        double position = 0;    // audible seconds in the current subsong, never negative
        std::optional<double> duration;
        std::int32_t currentSubsong = 0;
        std::int32_t subsongCount = 0;
    };

    // Opens and starts the playback device and starts the render thread. Throws std::runtime_error
    // with the user's message for a rate the Vividtone stage cannot run at, or when the device
    // cannot be set up.
    explicit Player(std::int32_t sampleRate);
    // Stops the render thread, then the device, then releases the decoder.
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Replaces the decoder (none stops playing) and plays from the start, unpaused.
    void play(std::unique_ptr<Decoder> decoder);
    // Releases the decoder and drops what is queued; the pause flag stays.
    void stop();
    void setPaused(bool paused);
    // Only when the decoder can seek; negative and undefined times are 0. A decoder failure reaches
    // the caller with nothing changed.
    void seek(double seconds);
    // Only for 0 <= index < the subsong count. A decoder failure reaches the caller.
    void selectSubsong(std::int32_t index);
    // Clamped to 0..1; not-a-number is 0. Takes no lock.
    void setVolume(float volume);
    void setVividtone(float amount);
    std::vector<std::string> channels() const;
    // Only for 0 <= index < the decoder's channel count.
    void setChannelMuted(std::int32_t index, bool muted);
    Status status() const;
    // The decoder's details, or the default details with no decoder.
    TrackInfo info() const;
    // Copies up to frames of the most recently heard frames into out (two floats per frame),
    // oldest first; returns how many. Never a frame still waiting in the output.
    std::uint64_t scope(float* out, std::uint64_t frames) const;
    std::int32_t sampleRate() const { return sampleRate_; }

private:
    static constexpr std::uint64_t kBlockFrames = 1024;
    static constexpr double kOutputSeconds = 0.3;

    enum class Step { rendered, full, idle };

    // Renders while there is room and a decoder playing, and sleeps otherwise: until the device
    // makes room for a block, or until an operation gives it work again.
    void run();
    // One block under the mutex, or why there was none: no room for it, or nothing playing.
    Step renderBlock(float* block);
    void remember(const float* frames, std::uint64_t count);

    std::int32_t sampleRate_;
    // Once the output is full the render thread sleeps until a quarter of it is free and then fills it
    // again in one go: it wakes about a dozen times a second instead of at every block the device takes.
    std::uint64_t refillFrames;
    AudioOutput output;
    mutable std::mutex mutex;
    std::unique_ptr<Decoder> decoder;
    Vividtone vividtone;
    bool playing = false;
    bool paused = false;
    std::vector<float> scopeRing;
    std::uint64_t rendered = 0;
    std::atomic<bool> quit{false};
    std::thread renderThread;
};

} // namespace qz
