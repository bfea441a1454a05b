/*
 * Moves sound from the current decoder to the audio output on a separate thread while the caller
 * changes what is played. The thread loops over renderBlock, which holds the mutex for one block
 * at a time. play, seek and selectSubsong take the same mutex, change the decoder, flush the
 * queued sound and wake the thread. The count of rendered frames and the output's queue together
 * tell scope which frames have been heard.
 */
#include "core/Player.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <exception>

namespace qz {

// Members initialise in the order they are declared, so checkRate sees the rate before the output
// is built with it. At 48000 Hz refillFrames is 48000 * 0.3 / 4 = 3600; low rates get at least one
// block, 1024.
Player::Player(std::int32_t rate)
    : sampleRate_(Vividtone::checkRate(rate)),
      refillFrames(std::max(kBlockFrames, static_cast<std::uint64_t>(rate * kOutputSeconds / 4))),
      output(rate, kOutputSeconds), vividtone(rate), scopeRing(2 * static_cast<std::size_t>(rate), 0.0f) {
    output.start();
    renderThread = std::thread([this] { run(); });
}

Player::~Player() {
    // quit is set before the wake so that the thread finds it on leaving its wait. The join comes
    // before output.stop() because the thread uses the output until it ends.
    quit.exchange(true);
    output.wake();
    if (renderThread.joinable()) {
        renderThread.join();
    }
    output.stop();
}

void Player::play(std::unique_ptr<Decoder> next) {
    const std::lock_guard lock(mutex);
    decoder = std::move(next);
    paused = false;
    playing = decoder != nullptr;
    vividtone.reset();
    output.flush();
    output.setPaused(false);
    output.wake();
}

void Player::stop() {
    const std::lock_guard lock(mutex);
    decoder.reset();
    playing = false;
    output.flush();
}

void Player::setPaused(bool pause) {
    const std::lock_guard lock(mutex);
    paused = pause;
    output.setPaused(pause);
}

void Player::seek(double seconds) {
    const std::lock_guard lock(mutex);
    if (!decoder || !decoder->canSeek()) {
        return;
    }
    // The decoder goes first because it may throw, and the flags and the queued sound must then be
    // as they were. Setting playing afterwards revives a track that had ended.
    decoder->seek(seconds > 0 ? seconds : 0.0);
    playing = true;
    vividtone.reset();
    output.flush();
    output.wake();
}

void Player::selectSubsong(std::int32_t index) {
    const std::lock_guard lock(mutex);
    if (index < 0 || !decoder || index >= decoder->info().subsongCount) {
        return;
    }
    decoder->selectSubsong(index);
    playing = true;
    vividtone.reset();
    output.flush();
    output.wake();
}

void Player::setVolume(float volume) {
    output.setVolume(volume > 0 ? std::min(volume, 1.0f) : 0.0f);
}

void Player::setVividtone(float amount) {
    const std::lock_guard lock(mutex);
    vividtone.setAmount(amount);
}

std::vector<std::string> Player::channels() const {
    const std::lock_guard lock(mutex);
    return decoder ? decoder->channels() : std::vector<std::string>{};
}

void Player::setChannelMuted(std::int32_t index, bool muted) {
    const std::lock_guard lock(mutex);
    if (decoder && index >= 0 && static_cast<std::size_t>(index) < decoder->channels().size()) {
        decoder->setChannelMuted(index, muted);
    }
}

Player::Status Player::status() const {
    const std::lock_guard lock(mutex);
    Status status;
    if (!decoder) {
        return status;
    }
    const std::uint64_t queued = output.queuedFrames();
    // The decoder runs ahead of the ear by what is queued: at 10.0 s with 14400 frames waiting at
    // 48000 Hz, the position is 9.7 s.
    const double position = decoder->position() - static_cast<double>(queued) / sampleRate_;
    status.position = position > 0 ? position : 0.0;
    const TrackInfo& info = decoder->info();
    status.duration = info.duration;
    status.currentSubsong = info.currentSubsong;
    status.subsongCount = info.subsongCount;
    // A track whose decoder has finished counts as ended only once its queued frames are gone.
    status.state = playing || queued > 0 ? 1 + static_cast<std::int32_t>(paused) : 3;
    return status;
}

TrackInfo Player::info() const {
    const std::lock_guard lock(mutex);
    return decoder ? decoder->info() : TrackInfo{};
}

std::uint64_t Player::scope(float* out, std::uint64_t frames) const {
    const std::lock_guard lock(mutex);
    const auto ring = static_cast<std::uint64_t>(sampleRate_);
    const std::uint64_t unheard = std::min(output.queuedFrames(), rendered);
    // With a ring of 48000, 100000 frames rendered and 14400 queued, the end is 85600 and at most
    // 33600 frames are copied, back to frame 52000, the oldest the ring still holds.
    const std::uint64_t audibleEnd = rendered - unheard;
    // The frames still waiting in the output took the ring places of the oldest ones.
    const std::uint64_t n = std::min({frames, audibleEnd, ring - std::min(unheard, ring)});
    for (std::uint64_t i = audibleEnd - n; i < audibleEnd; ++i) {
        const std::uint64_t slot = i % ring;
        *out++ = scopeRing[2 * slot];
        *out++ = scopeRing[2 * slot + 1];
    }
    return n;
}

void Player::remember(const float* frames, std::uint64_t count) {
    const auto ring = static_cast<std::uint64_t>(sampleRate_);
    for (std::uint64_t i = 0; i < count;) {
        const std::uint64_t slot = (rendered + i) % ring;
        // A block that crosses the end of the ring is copied in two runs: from slot 47800 of
        // 48000, 1024 frames split into 200 and 824.
        const std::uint64_t run = std::min(count - i, ring - slot);
        std::memcpy(scopeRing.data() + 2 * slot, frames + 2 * i, run * 2 * sizeof(float));
        i += run;
    }
    rendered += count;
}

void Player::run() {
    std::array<float, 2 * kBlockFrames> block{};
    while (!quit.load()) {
        // The wake count is read before the block is tried, so a wake that arrives between the two
        // is not lost when the thread goes to wait.
        const std::uint32_t seen = output.wakes();
        const Step step = renderBlock(block.data());
        if (step != Step::rendered && !quit.load()) {
            output.wait(seen, step == Step::full ? refillFrames : 0);
        }
    }
}

Player::Step Player::renderBlock(float* block) {
    const std::lock_guard lock(mutex);
    if (!decoder || !playing) {
        return Step::idle;
    }
    if (output.writableFrames() < kBlockFrames) {
        return Step::full;
    }
    std::uint64_t n = 0;
    // Any failure ends the track; one that escaped would end the whole program.
    try {
        n = std::min(decoder->render(block, kBlockFrames), kBlockFrames);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quaverlark: %s\n", error.what());
        playing = false;
        return Step::idle;
    } catch (...) {
        std::fprintf(stderr, "quaverlark: %s\n", "errore sconosciuto del decoder");
        playing = false;
        return Step::idle;
    }
    if (n == 0) {
        // The decoder is kept at the end of the track, so status can still describe it and a seek
        // can start it again.
        playing = false;
        return Step::idle;
    }
    vividtone.process(block, n);
    output.write(block, n);
    remember(block, n);
    return Step::rendered;
}

} // namespace qz
