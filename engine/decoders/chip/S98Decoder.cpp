#include "decoders/chip/S98Decoder.h"

#include "core/Resampler.h"
#include "decoders/chip/S98Chip.h"
#include "decoders/chip/S98Log.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qz {
namespace {

using s98::Chip;
using s98::Log;
using s98::LogWrite;

constexpr double kFadeSeconds = 10;

// A count of frames from a time in frames; a log's last wait may be absurdly long.
std::uint64_t framesOf(double value) {
    return value >= 9.2e18 ? std::uint64_t{9200000000000000000u} : static_cast<std::uint64_t>(value);
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// One emulated chip and its part of the log.
struct ChipTrack {
    std::uint64_t deviceIndex = 0;
    std::unique_ptr<Chip> chip;
    std::vector<LogWrite> writes;
    std::vector<std::uint64_t> sampleTimes; // the chip frame at which each write takes effect
    std::uint64_t nextWrite = 0;
    std::uint64_t chipPosition = 0;
    std::unique_ptr<Resampler> resampler;
    std::uint32_t muteMask = 0;

    void applyDueWrites(std::uint64_t upTo) {
        while (nextWrite < writes.size() && sampleTimes[nextWrite] <= upTo) {
            const LogWrite& w = writes[nextWrite++];
            chip->write(w.port, w.reg, w.value);
        }
    }

    // The resampler's source: renders in one piece between two writes; never runs dry.
    std::uint64_t pull(float* out, std::uint64_t n) {
        std::uint64_t done = 0;
        while (done < n) {
            applyDueWrites(chipPosition);
            std::uint64_t stop = chipPosition + (n - done);
            if (nextWrite < writes.size()) {
                stop = std::min(stop, sampleTimes[nextWrite]);
            }
            const std::uint64_t m = std::max<std::uint64_t>(1, stop - chipPosition);
            chip->render(out + 2 * done, m);
            chipPosition += m;
            done += m;
        }
        return n;
    }
};

class S98Decoder : public Decoder {
public:
    S98Decoder(Log log, const OutputSpec& spec) : log_(std::move(log)), outputRate_(spec.sampleRate) {
        start();
        std::vector<std::string> emulated;
        std::vector<std::string> unsupported;
        std::vector<std::string> outOfRange;
        for (std::size_t i = 0; i < log_.devices.size(); ++i) {
            const s98::LogDevice& device = log_.devices[i];
            const std::string name(s98::deviceName(device.type));
            const auto track =
                std::find_if(tracks_.begin(), tracks_.end(), [&](const ChipTrack& t) { return t.deviceIndex == i; });
            if (track == tracks_.end()) {
                unsupported.push_back(name);
                if (s98::hasChip(device.type)) {
                    outOfRange.push_back(name + " a " + std::to_string(device.clock) + " Hz");
                }
                continue;
            }
            emulated.push_back(name);
            for (const std::string& channel : track->chip->channels()) {
                channelNames_.push_back(tracks_.size() > 1 ? name + " " + channel : channel);
            }
        }
        if (tracks_.empty() && !outOfRange.empty()) {
            throw DecoderError("nessun chip da emulare: clock fuori dai limiti (" + joined(outOfRange) + ")");
        }
        info_.backend = "s98";
        info_.format = "S98 v" + std::to_string(log_.version);
        info_.player = "chip emulati: " + (emulated.empty() ? std::string("nessuno") : joined(emulated));
        if (!unsupported.empty()) {
            info_.player += "; non supportati: " + joined(unsupported);
        }
        const bool opm =
            std::any_of(log_.devices.begin(), log_.devices.end(), [](const s98::LogDevice& d) { return d.type == 5; });
        info_.platform = opm ? "x68000" : "pc98";
        info_.title = log_.title;
        info_.author = log_.artist;
        info_.duration = log_.length;
    }

    const TrackInfo& info() const override { return info_; }

    void selectSubsong(std::int32_t index) override {
        if (index != 0) {
            throw DecoderError("sottobrano " + std::to_string(index + 1) + " non valido");
        }
        seek(0);
    }

    std::uint64_t render(float* out, std::uint64_t frames) override {
        const std::uint64_t total = framesOf(outputRate_ * log_.length);
        const std::uint64_t k = position_ < total ? std::min(frames, total - position_) : 0;
        std::fill_n(out, 2 * k, 0.0f);
        mix_.resize(2 * k);
        // Each chip is within full scale; their sum is kept there too.
        const float gain = tracks_.empty() ? 0.0f : 1.0f / static_cast<float>(tracks_.size());
        for (ChipTrack& track : tracks_) {
            track.resampler->render(mix_.data(), k, [&track](float* to, std::uint64_t n) { return track.pull(to, n); });
            for (std::size_t i = 0; i < mix_.size(); ++i) {
                out[i] += mix_[i] * gain;
            }
        }
        if (log_.looped) {
            for (std::uint64_t j = 0; j < k; ++j) {
                const double t = static_cast<double>(position_ + j) / outputRate_;
                if (t > log_.fadeStart) {
                    const auto fade = static_cast<float>(std::max(0.0, 1.0 - (t - log_.fadeStart) / kFadeSeconds));
                    out[2 * j] *= fade;
                    out[2 * j + 1] *= fade;
                }
            }
        }
        position_ += k;
        return k;
    }

    bool canSeek() const override { return true; }

    // Rebuilds every chip and replays the writes up to the target without rendering them.
    void seek(double seconds) override {
        start();
        const double t = std::min(log_.length, std::max(seconds, 0.0));
        for (ChipTrack& track : tracks_) {
            const std::uint64_t target = framesOf(track.chip->rate() * t);
            track.applyDueWrites(target);
            track.chipPosition = target;
        }
        position_ = framesOf(outputRate_ * t);
    }

    double position() const override { return static_cast<double>(position_) / outputRate_; }

    std::vector<std::string> channels() const override { return channelNames_; }

    void setChannelMuted(std::int32_t index, bool muted) override {
        if (index < 0) {
            return;
        }
        auto rest = static_cast<std::uint64_t>(index);
        for (ChipTrack& track : tracks_) {
            const std::uint64_t count = track.chip->channels().size();
            if (rest < count) {
                const std::uint32_t bit = 1u << rest;
                track.muteMask = muted ? track.muteMask | bit : track.muteMask & ~bit;
                track.chip->setMuted(track.muteMask);
                return;
            }
            rest -= count;
        }
    }

private:
    // Builds a chip for every device that can have one, each with its own writes, timed once.
    void start() {
        std::vector<std::uint32_t> masks;
        for (const ChipTrack& track : tracks_) {
            masks.push_back(track.muteMask);
        }
        tracks_.clear();
        std::vector<std::size_t> trackOf(log_.devices.size(), SIZE_MAX);
        for (std::size_t i = 0; i < log_.devices.size(); ++i) {
            std::unique_ptr<Chip> chip = s98::createChip(log_.devices[i].type, log_.devices[i].clock);
            if (!chip) {
                continue;
            }
            ChipTrack track;
            track.deviceIndex = i;
            track.resampler =
                std::make_unique<Resampler>(static_cast<std::int32_t>(std::lround(chip->rate())), outputRate_);
            track.chip = std::move(chip);
            if (tracks_.size() < masks.size()) {
                track.muteMask = masks[tracks_.size()];
                track.chip->setMuted(track.muteMask);
            }
            trackOf[i] = tracks_.size();
            tracks_.push_back(std::move(track));
        }
        for (const LogWrite& w : log_.writes) {
            if (trackOf[w.device] != SIZE_MAX) {
                ChipTrack& track = tracks_[trackOf[w.device]];
                track.writes.push_back(w);
                track.sampleTimes.push_back(
                    framesOf(std::round(static_cast<double>(w.tick) * log_.tickLength * track.chip->rate())));
            }
        }
        position_ = 0;
    }

    Log log_;
    std::int32_t outputRate_;
    std::vector<ChipTrack> tracks_;
    std::vector<std::string> channelNames_;
    std::vector<float> mix_;
    std::uint64_t position_ = 0; // output frames from the song's start
    TrackInfo info_;
};

} // namespace

std::string_view S98DecoderFactory::name() const {
    return "s98";
}

std::string_view S98DecoderFactory::description() const {
    return "S98: log dei chip dei computer giapponesi (YM2608, YM2203, YM2151, YM2612, PSG)";
}

// The offsets of the header may point beyond a prefix, so only the magic decides here; open checks
// the rest.
std::int32_t S98DecoderFactory::probe(const SourceFile& source) {
    return s98::hasLogMagic(source.data) && source.data.size() >= 32 ? 80 : 0;
}

std::unique_ptr<Decoder> S98DecoderFactory::open(const SourceFile& source, const OutputSpec& spec) {
    std::optional<Log> log = s98::readLog(source.data);
    if (!log) {
        throw DecoderError("non è un S98");
    }
    return std::make_unique<S98Decoder>(std::move(*log), spec);
}

} // namespace qz
