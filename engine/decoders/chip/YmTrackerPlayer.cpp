#include "decoders/chip/YmTrackerPlayer.h"

#include <algorithm>

namespace qz {
namespace {

constexpr int kFraction = 32;

} // namespace

YmTrackerPlayer::YmTrackerPlayer(YmTracker song, std::int32_t rate) : song_(std::move(song)), rate_(rate) {}

std::uint64_t YmTrackerPlayer::frameStart(std::uint64_t frame) const {
    return frame * static_cast<std::uint64_t>(rate_) / song_.frameRate;
}

void YmTrackerPlayer::applyFrame(std::uint64_t frame) {
    for (std::uint32_t v = 0; v < song_.voices; ++v) {
        const YmTracker::Line& line = song_.lines[static_cast<std::size_t>(frame * song_.voices + v)];
        Voice& voice = voices_[v];
        if (line.rate == 0) {
            voice.sample.reset();
            continue;
        }
        voice.volume = line.volume & 63u;
        voice.loops = (line.volume & 0x40) != 0;
        voice.step = (std::uint64_t{line.rate} << (kFraction + song_.rateShift)) / static_cast<std::uint64_t>(rate_);
        if (line.start < song_.samples.size()) {
            voice.sample = line.start;
            voice.position = 0;
        }
    }
}

void YmTrackerPlayer::advance(Voice& voice, std::uint64_t frames) const {
    if (!voice.sample) {
        return;
    }
    const YmTracker::Sample& sample = song_.samples[*voice.sample];
    const std::uint64_t end = static_cast<std::uint64_t>(sample.data.size()) << kFraction;
    const std::uint64_t loop = std::uint64_t{sample.loopLength} << kFraction;
    // A long seek at a high rate moves further than 64 bits reach.
    __extension__ using Wide = unsigned __int128;
    const Wide moved = Wide{voice.position} + Wide{frames} * voice.step;
    if (moved < end) {
        voice.position = static_cast<std::uint64_t>(moved);
        return;
    }
    if (!voice.loops || loop == 0) {
        voice.sample.reset();
        return;
    }
    // Wrapping once a frame or all at once ends in the same place: the one position within the
    // loop that the distance moved leads to.
    voice.position = end - loop + static_cast<std::uint64_t>((moved - end) % loop);
}

void YmTrackerPlayer::seek(std::uint64_t frame) {
    voices_ = {};
    position_ = 0;
    nextFrame_ = 0;
    const std::uint64_t target = std::min(frame, totalFrames());
    while (nextFrame_ < frameCount() && frameStart(nextFrame_) <= target) {
        const std::uint64_t start = frameStart(nextFrame_);
        for (Voice& voice : voices_) {
            advance(voice, start - position_);
        }
        position_ = start;
        applyFrame(nextFrame_++);
    }
    for (Voice& voice : voices_) {
        advance(voice, target - position_);
    }
    position_ = target;
}

void YmTrackerPlayer::render(float* out, std::uint64_t frames) {
    const float scale = 1.0f / (128.0f * 64.0f * static_cast<float>(song_.voices));
    for (std::uint64_t i = 0; i < frames; ++i, ++position_) {
        while (nextFrame_ < frameCount() && frameStart(nextFrame_) <= position_) {
            applyFrame(nextFrame_++);
        }
        float mix = 0;
        for (Voice& voice : voices_) {
            if (!voice.sample) {
                continue;
            }
            const std::vector<std::int8_t>& data = song_.samples[*voice.sample].data;
            const auto index = static_cast<std::size_t>(voice.position >> kFraction);
            if (index < data.size()) {
                const float fraction = static_cast<float>(voice.position & 0xFFFFFFFFu) / 4294967296.0f;
                const float next = index + 1 < data.size() ? data[index + 1] : data[index];
                mix += (data[index] + (next - data[index]) * fraction) * static_cast<float>(voice.volume);
            }
            advance(voice, 1);
        }
        out[2 * i] = mix * scale;
        out[2 * i + 1] = mix * scale;
    }
}

} // namespace qz
