#include "core/AudioOutput.h"

#include "core/PcmRing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>

namespace qz {
namespace {

// Beyond this the ring would pass 2 GiB, the size a 32-bit audio ring can address.
constexpr double kMaxRingFrames = 268435455.0;

std::unique_ptr<AudioDevice> openDefaultDevice(std::int32_t sampleRate, AudioCallback callback) {
    const char* choice = std::getenv("QUAVERLARK_AUDIO");
    if (choice != nullptr && std::strcmp(choice, "null") == 0) {
        return openNullAudioDevice(sampleRate, std::move(callback));
    }
    return openSdlAudioDevice(sampleRate, std::move(callback));
}

std::uint64_t ringFrames(std::int32_t sampleRate, double seconds) {
    const double frames = std::trunc(static_cast<double>(sampleRate) * seconds);
    if (!(frames >= 1.0 && frames <= kMaxRingFrames)) {
        throw std::runtime_error("impossibile allocare il buffer audio");
    }
    return static_cast<std::uint64_t>(frames);
}

PcmRing makeRing(std::int32_t sampleRate, double seconds) {
    try {
        return PcmRing(ringFrames(sampleRate, seconds));
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("impossibile allocare il buffer audio");
    }
}

// UTF-8 cut to at most 255 bytes without splitting a character.
std::string limitName(std::string name) {
    if (name.size() > 255) {
        std::size_t end = 255;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
            --end;
        }
        name.resize(end);
    }
    return name;
}

} // namespace

// The device thread holds a pointer to this object, so it is allocated once and never moves. The
// flag, volume and flush mark are written by the controlling thread while the callback reads them:
// atomics, relaxed, since each is a value on its own and a change may land one callback late.
struct AudioOutput::Impl {
    Impl(std::int32_t sampleRate, double seconds) : ring(makeRing(sampleRate, seconds)) {}

    void dataCallback(float* out, std::uint32_t frameCount);
    // Wakes the writer once the room it waits for is there; the device's only call that may enter
    // the kernel, and only when the writer sleeps.
    void wakeForRoom();

    std::unique_ptr<AudioDevice> device;
    PcmRing ring;
    bool running = false;
    std::atomic<bool> paused{false};
    std::atomic<float> volume{1.0f};
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint64_t> played{0};
    std::atomic<std::uint64_t> flushMark{0};
    // Room the writer sleeps for; 0 when it does not wait for room.
    std::atomic<std::uint64_t> wantedRoom{0};
    std::atomic<std::uint32_t> wakes{0};
};

void AudioOutput::Impl::dataCallback(float* out, std::uint32_t frameCount) {
    const std::uint64_t mark = flushMark.load(std::memory_order_relaxed);
    std::uint64_t done = played.load(std::memory_order_relaxed);
    while (done < mark) {
        std::uint64_t granted = mark - done;
        ring.acquireRead(granted);
        if (granted == 0) {
            break;
        }
        ring.commitRead(granted);
        done += granted;
    }
    played.store(done, std::memory_order_relaxed);
    if (paused.load(std::memory_order_relaxed)) {
        wakeForRoom();
        return;
    }

    std::uint64_t copied = 0;
    while (copied < frameCount) {
        std::uint64_t granted = frameCount - copied;
        const float* frames = ring.acquireRead(granted);
        if (granted == 0) {
            break;
        }
        std::memcpy(out + 2 * copied, frames, granted * 2 * sizeof(float));
        ring.commitRead(granted);
        copied += granted;
    }
    played.fetch_add(copied, std::memory_order_relaxed);

    const float gain = volume.load(std::memory_order_relaxed);
    if (gain != 1.0f) {
        for (std::uint64_t i = 0; i < 2 * copied; ++i) {
            out[i] *= gain;
        }
    }
    wakeForRoom();
}

void AudioOutput::Impl::wakeForRoom() {
    // Pairs with the fence in wait: either the writer sees the room, or this sees it waiting.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const std::uint64_t wanted = wantedRoom.load(std::memory_order_relaxed);
    if (wanted != 0 && ring.availableWrite() >= wanted) {
        wantedRoom.store(0, std::memory_order_relaxed);
        wakes.fetch_add(1, std::memory_order_release);
        wakes.notify_one();
    }
}

AudioOutput::AudioOutput(std::int32_t sampleRate, double seconds)
    : AudioOutput(sampleRate, seconds, &openDefaultDevice) {}

AudioOutput::AudioOutput(std::int32_t sampleRate, double seconds, const AudioDeviceOpener& openDevice)
    : impl(std::make_unique<Impl>(sampleRate, seconds)) {
    Impl* self = impl.get();
    impl->device =
        openDevice(sampleRate, [self](float* out, std::uint32_t frames) { self->dataCallback(out, frames); });
}

AudioOutput::~AudioOutput() {
    // Close the device first: its thread must not call back into a ring being released.
    impl->device.reset();
}

void AudioOutput::start() {
    if (!impl->running) {
        impl->running = impl->device->start();
    }
}

void AudioOutput::stop() {
    if (impl->running) {
        impl->device->stop();
        impl->running = false;
    }
}

void AudioOutput::setPaused(bool paused) {
    impl->paused.store(paused, std::memory_order_relaxed);
}

void AudioOutput::setVolume(float volume) {
    impl->volume.store(volume, std::memory_order_relaxed);
}

void AudioOutput::flush() {
    impl->flushMark.store(impl->written.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

std::uint64_t AudioOutput::writableFrames() const {
    return impl->ring.availableWrite();
}

std::uint64_t AudioOutput::queuedFrames() const {
    const std::uint64_t written = impl->written.load(std::memory_order_relaxed);
    const std::uint64_t gone =
        std::max(impl->played.load(std::memory_order_relaxed), impl->flushMark.load(std::memory_order_relaxed));
    return gone < written ? written - gone : 0;
}

std::uint64_t AudioOutput::write(const float* frames, std::uint64_t count) {
    std::uint64_t done = 0;
    while (done < count) {
        std::uint64_t granted = count - done;
        float* slot = impl->ring.acquireWrite(granted);
        if (granted == 0) {
            break;
        }
        std::memcpy(slot, frames + 2 * done, granted * 2 * sizeof(float));
        impl->ring.commitWrite(granted);
        done += granted;
    }
    impl->written.fetch_add(done, std::memory_order_relaxed);
    return done;
}

std::uint32_t AudioOutput::wakes() const {
    return impl->wakes.load(std::memory_order_acquire);
}

void AudioOutput::wait(std::uint32_t seen, std::uint64_t room) {
    if (room != 0) {
        impl->wantedRoom.store(room, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (impl->ring.availableWrite() >= room) {
            impl->wantedRoom.store(0, std::memory_order_relaxed);
            return;
        }
    }
    impl->wakes.wait(seen, std::memory_order_acquire);
    impl->wantedRoom.store(0, std::memory_order_relaxed);
}

void AudioOutput::wake() {
    impl->wakes.fetch_add(1, std::memory_order_release);
    impl->wakes.notify_all();
}

std::string AudioOutput::deviceName() const {
    return limitName(impl->device->name());
}

} // namespace qz
