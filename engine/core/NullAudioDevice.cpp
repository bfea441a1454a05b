#include "core/AudioDevice.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace qz {
namespace {

// Calls back every 20 ms, about the period of the SDL device.
class NullAudioDevice : public AudioDevice {
public:
    NullAudioDevice(std::int32_t sampleRate, AudioCallback callback)
        : callback_(std::move(callback)), periodFrames_(static_cast<std::uint32_t>(std::max(sampleRate / 50, 1))),
          period_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
              static_cast<double>(periodFrames_) / static_cast<double>(std::max(sampleRate, 1))))),
          buffer_(2 * static_cast<std::size_t>(periodFrames_)) {}

    ~NullAudioDevice() override { stop(); }

    bool start() override {
        if (!thread_.joinable()) {
            stopping_ = false;
            thread_ = std::thread([this] { run(); });
        }
        return true;
    }

    void stop() override {
        if (thread_.joinable()) {
            {
                const std::lock_guard lock(mutex_);
                stopping_ = true;
            }
            wake_.notify_all();
            thread_.join();
        }
    }

    std::string name() const override { return "dispositivo nullo, senza suono (QUAVERLARK_AUDIO=null)"; }

private:
    using Clock = std::chrono::steady_clock;

    void run() {
        auto due = Clock::now();
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            lock.unlock();
            std::fill(buffer_.begin(), buffer_.end(), 0.0f);
            callback_(buffer_.data(), periodFrames_);
            lock.lock();
            // Like a real device after a stall, go on from now instead of catching up in a burst.
            due = std::max(due + period_, Clock::now() - period_);
            wake_.wait_until(lock, due, [this] { return stopping_; });
        }
    }

    AudioCallback callback_;
    std::uint32_t periodFrames_;
    Clock::duration period_;
    std::vector<float> buffer_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace

std::unique_ptr<AudioDevice> openNullAudioDevice(std::int32_t sampleRate, AudioCallback callback) {
    return std::make_unique<NullAudioDevice>(sampleRate, std::move(callback));
}

} // namespace qz
