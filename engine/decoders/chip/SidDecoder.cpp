#include "decoders/chip/SidDecoder.h"

#include "core/Text.h"

#include <sidplayfp/SidConfig.h>
#include <sidplayfp/SidInfo.h>
#include <sidplayfp/SidTune.h>
#include <sidplayfp/SidTuneInfo.h>
#include <sidplayfp/builders/residfp.h>
#include <sidplayfp/sidplayfp.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace qz {
namespace {

constexpr double kSongSeconds = 180.0;
constexpr double kFadeSeconds = 5.0;
constexpr int kVoicesPerChip = 3; // the sample ("Digi") channel cannot be muted in this libsidplayfp
constexpr std::size_t kMixFrames = 512;
constexpr std::uint64_t kSeekBlockFrames = 4096;

std::uint32_t readLe32(const std::uint8_t* bytes) {
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::string modelName(SidTuneInfo::model_t model) {
    switch (model) {
    case SidTuneInfo::SIDMODEL_6581:
        return "MOS 6581";
    case SidTuneInfo::SIDMODEL_8580:
        return "MOS 8580";
    default:
        return "MOS 6581/8580";
    }
}

std::uint32_t tuneSize(const SourceFile& source) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(source.data.size(), UINT32_MAX));
}

class SidDecoder : public Decoder {
public:
    SidDecoder(const SourceFile& source, const OutputSpec& spec)
        : sampleRate_(spec.sampleRate), builder_("quaverlark"), tune_(source.data.data(), tuneSize(source)) {
        info_.backend = "sid";
        info_.platform = "c64";
        if (!tune_.getStatus()) {
            throw DecoderError(tune_.statusString());
        }
        builder_.create(engine_.info().maxsids());
        if (!builder_.getStatus()) {
            throw DecoderError(builder_.error());
        }
        SidConfig config = engine_.config();
        config.frequency = static_cast<std::uint_least32_t>(sampleRate_);
        config.sidEmulation = &builder_;
        config.samplingMethod = SidConfig::RESAMPLE_INTERPOLATE;
        config.playback = SidConfig::STEREO;
        if (!engine_.config(config)) {
            throw DecoderError(engine_.error());
        }

        const SidTuneInfo* tuneInfo = tune_.getInfo();
        if (std::memcmp(source.data.data(), "PSID", 4) == 0 || std::memcmp(source.data.data(), "RSID", 4) == 0) {
            info_.format.assign(reinterpret_cast<const char*>(source.data.data()), 4);
        }
        info_.player = modelName(tuneInfo->sidModel(0));
        if (tuneInfo->numberOfInfoStrings() >= 1) {
            info_.title = infoText(tuneInfo->infoString(0));
        }
        if (tuneInfo->numberOfInfoStrings() >= 2) {
            info_.author = infoText(tuneInfo->infoString(1));
        }
        info_.subsongCount = std::max(static_cast<std::int32_t>(tuneInfo->songs()), 1);
        chipCount_ = std::max(tuneInfo->sidChips(), 1);
        muted_.assign(static_cast<std::size_t>(chipCount_ * kVoicesPerChip), false);
        info_.duration = kSongSeconds;

        const unsigned int start = tuneInfo->startSong() != 0 ? tuneInfo->startSong() : 1;
        startSong(static_cast<std::int32_t>(start) - 1);
    }

    const TrackInfo& info() const override { return info_; }

    void selectSubsong(std::int32_t index) override { startSong(index); }

    std::uint64_t render(float* out, std::uint64_t frames) override {
        const auto total = static_cast<std::uint64_t>(sampleRate_ * kSongSeconds);
        const auto fade = static_cast<std::uint64_t>(sampleRate_ * kFadeSeconds);
        const std::uint64_t fadeStart = total - fade;
        const std::uint64_t made = std::min(frames, total - std::min(rendered_, total));
        for (std::uint64_t j = 0; j < made; ++j) {
            if (readIndex_ >= pending_.size()) {
                refill();
            }
            const std::uint64_t at = rendered_ + j;
            const float gain = at < fadeStart ? 1.0f : static_cast<float>(total - at) / static_cast<float>(fade);
            out[j * 2] = pending_[readIndex_] / 32768.0f * gain;
            out[j * 2 + 1] = pending_[readIndex_ + 1] / 32768.0f * gain;
            readIndex_ += 2;
        }
        rendered_ += made;
        return made;
    }

    bool canSeek() const override { return true; }

    void seek(double seconds) override {
        const double clamped = std::min(std::max(seconds, 0.0), kSongSeconds);
        const auto target = static_cast<std::uint64_t>(sampleRate_ * clamped);
        if (target < rendered_) {
            startSong(info_.currentSubsong);
        }
        std::vector<float> scratch(kSeekBlockFrames * 2);
        while (rendered_ < target) {
            if (render(scratch.data(), std::min(target - rendered_, kSeekBlockFrames)) == 0) {
                break;
            }
        }
    }

    double position() const override { return static_cast<double>(rendered_) / sampleRate_; }

    std::vector<std::string> channels() const override {
        std::vector<std::string> names;
        for (int chip = 0; chip < chipCount_; ++chip) {
            for (int voice = 1; voice <= kVoicesPerChip; ++voice) {
                const std::string name = "Voce " + std::to_string(voice);
                names.push_back(chipCount_ == 1 ? name : "SID " + std::to_string(chip + 1) + " \u00B7 " + name);
            }
        }
        return names;
    }

    void setChannelMuted(std::int32_t index, bool muted) override {
        if (index < 0 || static_cast<std::size_t>(index) >= muted_.size()) {
            throw std::out_of_range("canale SID inesistente");
        }
        muted_[static_cast<std::size_t>(index)] = muted;
        engine_.mute(static_cast<unsigned int>(index / kVoicesPerChip),
                     static_cast<unsigned int>(index % kVoicesPerChip), muted);
    }

private:
    static std::string infoText(const char* text) {
        return text != nullptr ? textToUtf8(std::string_view(text)) : std::string();
    }

    // Starts a song from its beginning; on failure the current song and the mutes stay as they were.
    void startSong(std::int32_t index) {
        tune_.selectSong(static_cast<unsigned int>(index + 1));
        if (!engine_.load(&tune_)) {
            throw DecoderError(engine_.error());
        }
        for (std::size_t i = 0; i < muted_.size(); ++i) {
            engine_.mute(static_cast<unsigned int>(i / kVoicesPerChip), static_cast<unsigned int>(i % kVoicesPerChip),
                         muted_[i]);
        }
        mix_.assign(kMixFrames * 2, 0);
        pending_.clear();
        readIndex_ = 0;
        rendered_ = 0;
        info_.currentSubsong = index;
    }

    void refill() {
        pending_.clear();
        readIndex_ = 0;
        while (pending_.empty()) {
            const auto size = static_cast<std::uint_least32_t>(mix_.size());
            const std::uint_least32_t made = engine_.play(mix_.data(), size);
            if (made < size && !engine_.isPlaying()) {
                throw DecoderError(engine_.error()); // the emulation stopped on an error
            }
            const std::uint_least32_t whole = made - made % 2;
            if (whole == 0) {
                throw DecoderError("il mixer di libsidplayfp non produce campioni");
            }
            pending_.insert(pending_.end(), mix_.begin(), mix_.begin() + whole);
        }
    }

    std::int32_t sampleRate_;
    ReSIDfpBuilder builder_;
    SidTune tune_;
    sidplayfp engine_;
    std::vector<short> mix_;
    std::vector<short> pending_; // interleaved left/right, mixed and not yet delivered
    std::size_t readIndex_ = 0;
    std::uint64_t rendered_ = 0; // frames delivered since the song started
    int chipCount_ = 1;
    std::vector<bool> muted_; // three voices per chip, in chip order
    TrackInfo info_;
};

} // namespace

std::string_view SidDecoderFactory::name() const {
    return "sid";
}

std::string_view SidDecoderFactory::description() const {
    return "libsidplayfp: Commodore 64 (PSID, RSID) con reSIDfp";
}

std::int32_t SidDecoderFactory::probe(const SourceFile& source) {
    if (source.data.size() < 4) {
        return 0;
    }
    // Clearing bit 1 of the first byte folds "RSID" onto "PSID".
    return (readLe32(source.data.data()) & ~2u) == readLe32(reinterpret_cast<const std::uint8_t*>("PSID")) ? 80 : 0;
}

std::unique_ptr<Decoder> SidDecoderFactory::open(const SourceFile& source, const OutputSpec& spec) {
    return std::make_unique<SidDecoder>(source, spec);
}

} // namespace qz
