#include "decoders/rip/XsfDecoder.h"

#include "core/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace qz {
namespace {

constexpr double kDefaultLength = 180;
constexpr double kDefaultFade = 5;
// Rips ask for a few times at most; beyond this a volume tag only blows the emulator's noise floor up
// into full-scale distortion.
constexpr float kMaxGain = 8.0f;
// About 6000 years at 48 kHz: every frame index and their sums stay exact in a double and a uint64.
constexpr double kMaxFrames = 9007199254740992.0;

bool isCSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The number at the start of text, read as the C library reads it in the "C" locale: leading blanks
// and a plus sign allowed, whatever follows ignored. None when no number starts there, or it overflows.
std::optional<double> leadingNumber(std::string_view text) {
    while (!text.empty() && isCSpace(text.front())) {
        text.remove_prefix(1);
    }
    if (text.starts_with('+') && !text.substr(1).starts_with('-')) {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc()) {
        return std::nullopt;
    }
    return value;
}

// "95", "3:20" or "1:02:03.5" in seconds; none when any field holds no number. Only the first line.
std::optional<double> parseTime(std::string_view text) {
    text = text.substr(0, std::min(text.find_first_of("\r\n"), text.size()));
    double total = 0;
    while (true) {
        const std::size_t colon = std::min(text.find(':'), text.size());
        const std::optional<double> field = leadingNumber(text.substr(0, colon));
        if (!field) {
            return std::nullopt;
        }
        total = total * 60 + *field;
        if (colon == text.size()) {
            return total;
        }
        text.remove_prefix(colon + 1);
    }
}

// A time tag's value when it is a usable time: present, readable, finite and not negative.
std::optional<double> timeTag(const std::optional<std::string>& tag) {
    std::optional<double> seconds = tag ? parseTime(*tag) : std::nullopt;
    if (seconds && !(std::isfinite(*seconds) && *seconds >= 0)) {
        seconds.reset();
    }
    return seconds;
}

// A fade of 0 or less asks for none, so the track stops at its length; an unreadable, NaN or endless
// one keeps the usual fade.
double fadeSeconds(const std::optional<std::string>& tag) {
    const std::optional<double> seconds = tag ? parseTime(*tag) : std::nullopt;
    if (seconds && *seconds <= 0) {
        return 0;
    }
    return seconds && std::isfinite(*seconds) ? *seconds : kDefaultFade;
}

std::uint64_t framesOf(double seconds, std::int32_t rate) {
    return static_cast<std::uint64_t>(std::min(seconds * rate, kMaxFrames));
}

} // namespace

XsfDecoder::XsfDecoder(const OutputSpec& spec, std::int32_t coreRate, const XsfTags& tags)
    : outputRate(spec.sampleRate), nativeRate(coreRate), resampler(coreRate, spec.sampleRate),
      source([this](float* out, std::uint64_t frames) { return pull(out, frames); }) {
    if (tags.volume) {
        const std::optional<double> volume = leadingNumber(*tags.volume);
        if (volume && std::isfinite(*volume) && *volume > 0) {
            gain = std::min(static_cast<float>(*volume), kMaxGain);
        }
    }
    const double length = timeTag(tags.length).value_or(kDefaultLength);
    const double fade = fadeSeconds(tags.fade);
    fadeStart = framesOf(length, outputRate);
    fadeEnd = fadeStart + framesOf(fade, outputRate);
    info_.duration = static_cast<double>(fadeEnd) / outputRate;
}

void XsfDecoder::start() {
    reset();
    resampler.reset();
    ended = false;
    renderedFrames = 0;
    emulatedFrames = 0;
    blockFrames = 0;
    blockRead = 0;
    info_.currentSubsong = 0;
}

void XsfDecoder::describe(std::string_view backend, std::string_view format, std::string_view player,
                          std::string_view platform, const XsfTags& tags) {
    info_.backend = backend;
    info_.format = (tags.hasLibrary ? "Mini" : "") + std::string(format);
    info_.player = player;
    info_.platform = platform;
    info_.title = tags.title ? textToUtf8(*tags.title) : "";
    info_.author = tags.artist ? textToUtf8(*tags.artist) : "";
}

void XsfDecoder::selectSubsong(std::int32_t /*index*/) {
    start();
}

void XsfDecoder::emulateBlock() {
    blockFrames = std::min(emulate(block.data(), kBlockFrames), kBlockFrames);
    blockRead = 0;
    ended = blockFrames < kBlockFrames;
    emulatedFrames += blockFrames;
}

std::uint64_t XsfDecoder::pull(float* out, std::uint64_t frames) {
    std::uint64_t produced = 0;
    while (produced < frames) {
        if (blockRead == blockFrames) {
            if (ended) {
                blockFrames = 0;
                blockRead = 0;
                break;
            }
            emulateBlock();
            if (blockFrames == 0) {
                break;
            }
        }
        const std::uint64_t n = std::min(blockFrames - blockRead, frames - produced);
        const std::int16_t* from = block.data() + 2 * blockRead;
        float* to = out + 2 * produced;
        for (std::uint64_t i = 0; i < 2 * n; ++i) {
            to[i] = static_cast<float>(from[i]) * (1.0f / 32768.0f);
        }
        blockRead += n;
        produced += n;
    }
    return produced;
}

std::uint64_t XsfDecoder::render(float* out, std::uint64_t frames) {
    const std::uint64_t wanted = renderedFrames < fadeEnd ? std::min(frames, fadeEnd - renderedFrames) : 0;
    if (wanted == 0) {
        return 0;
    }
    const std::uint64_t produced = resampler.render(out, wanted, source);
    const float fadeFrames = static_cast<float>(fadeEnd - fadeStart);
    for (std::uint64_t i = 0; i < produced; ++i) {
        const std::uint64_t n = renderedFrames + i;
        const float factor = n < fadeStart ? gain : gain * static_cast<float>(fadeEnd - n) / fadeFrames;
        out[2 * i] *= factor;
        out[2 * i + 1] *= factor;
    }
    renderedFrames += produced;
    return produced;
}

void XsfDecoder::seek(double seconds) {
    const double duration = static_cast<double>(fadeEnd) / outputRate;
    const double time = seconds > 0 ? std::min(seconds, duration) : 0.0;
    const auto target = static_cast<std::uint64_t>(time * outputRate);
    const auto native = static_cast<std::uint64_t>(static_cast<double>(nativeRate) * static_cast<double>(target) /
                                                   static_cast<double>(outputRate));

    // Emulates the block that holds the native frame and stands on it.
    const auto land = [&] {
        const std::uint64_t first = emulatedFrames;
        if (ended) {
            blockFrames = 0;
            blockRead = 0;
            return;
        }
        emulateBlock();
        blockRead = std::min(blockFrames, native - first);
    };
    const auto skip = [&] {
        while (!ended) {
            emulateBlock();
            if (native < emulatedFrames + kBlockFrames) {
                land();
                return;
            }
        }
        blockFrames = 0;
        blockRead = 0;
    };

    const std::uint64_t blockStart = emulatedFrames - blockFrames;
    if (native < blockStart) {
        start();
        if (native < kBlockFrames) {
            land();
        } else {
            skip();
        }
    } else if (native < emulatedFrames) {
        blockRead = std::min(blockFrames, native - blockStart);
    } else if (native < emulatedFrames + kBlockFrames) {
        land();
    } else {
        skip();
    }
    resampler.reset();
    renderedFrames = target;
}

double XsfDecoder::position() const {
    return static_cast<double>(renderedFrames) / outputRate;
}

void XsfDecoder::setChannelMuted(std::int32_t index, bool muted) {
    const std::uint64_t bit = std::uint64_t{1} << (static_cast<std::uint32_t>(index) % 64);
    muteMask = muted ? muteMask | bit : muteMask & ~bit;
    applyMutes();
}

} // namespace qz
