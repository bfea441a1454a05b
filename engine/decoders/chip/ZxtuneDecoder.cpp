#include "decoders/chip/ZxtuneDecoder.h"

#include "chips/DcBlocker.h"
#include "chips/Psg.h"
#include "decoders/chip/AscModule.h"
#include "decoders/chip/AycStream.h"
#include "decoders/chip/FtcModule.h"
#include "decoders/chip/GtrModule.h"
#include "decoders/chip/PscModule.h"
#include "decoders/chip/PsgStream.h"
#include "decoders/chip/PsmModule.h"
#include "decoders/chip/Pt1Module.h"
#include "decoders/chip/Pt2Module.h"
#include "decoders/chip/Pt3Module.h"
#include "decoders/chip/SqtModule.h"
#include "decoders/chip/St1Module.h"
#include "decoders/chip/St3Module.h"
#include "decoders/chip/StcModule.h"
#include "decoders/chip/StpModule.h"
#include "decoders/chip/VortexText.h"
#include "decoders/chip/ZxSong.h"

#include <algorithm>

namespace qz {
namespace {

using chips::Psg;

constexpr std::uint64_t kMaxModuleSize = 8388608;

struct Format {
    bool (*recognises)(const std::vector<std::uint8_t>&);
    zx::Song (*read)(const std::vector<std::uint8_t>&);
};

// Formats with a magic come before those that are recognised by the shape of their data.
constexpr Format kFormats[] = {
    {zx::isPt3, zx::readPt3},
    {zx::isPsg, zx::readPsg},
    {zx::isVortexText, zx::readVortexText},
    // Sound Tracker's other forms before its compiled one, whose tables they could pass for.
    {zx::isSt1, zx::readSt1},
    {zx::isSt3, zx::readSt3},
    {zx::isStc, zx::readStc},
    // Later trackers, recognised by their header's tables.
    {zx::isAsc, zx::readAsc},
    {zx::isSqt, zx::readSqt},
    {zx::isPsc, zx::readPsc},
    {zx::isFtc, zx::readFtc},
    {zx::isGtr, zx::readGtr},
    {zx::isPsm, zx::readPsm},
    // Pro Tracker 1 and 2, Sound Tracker Pro, CPC streams.
    {zx::isPt2, zx::readPt2},
    {zx::isPt1, zx::readPt1},
    {zx::isStp, zx::readStp},
    {zx::isAyc, zx::readAyc},
};

const Format* formatOf(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty() || bytes.size() > kMaxModuleSize) {
        return nullptr;
    }
    for (const Format& format : kFormats) {
        if (format.recognises(bytes)) {
            return &format;
        }
    }
    return nullptr;
}

class ZxtuneDecoder : public Decoder {
public:
    ZxtuneDecoder(zx::Song song, const OutputSpec& spec)
        : song_(std::move(song)), outputRate_(spec.sampleRate), dcBlocker_(outputRate_) {
        for (int chip = 0; chip < song_.chips; ++chip) {
            chips_.emplace_back(Psg::Model::Ay8910, song_.clock, outputRate_);
        }
        scratch_.resize(2 * kBlock);
        info_.backend = "zxtune";
        info_.format = song_.format;
        info_.player = song_.program;
        info_.platform = song_.platform;
        info_.title = song_.title;
        info_.author = song_.author;
        info_.duration = song_.duration();
        totalFrames_ = static_cast<std::uint64_t>(outputRate_ * *info_.duration);
        fadeStart_ = static_cast<double>(2 * song_.firstPass - song_.loopStart) / song_.frameRate;
        const int count = 3 * song_.chips;
        for (int i = 0; i < count; ++i) {
            const std::string letter(1, static_cast<char>('A' + i % 3));
            channelNames_.push_back(count <= 3 ? letter : letter + std::to_string(i / 3 + 1));
        }
        restart();
    }

    const TrackInfo& info() const override { return info_; }

    void selectSubsong(std::int32_t index) override {
        if (index != 0) {
            throw DecoderError("sottobrano " + std::to_string(index + 1) + " non valido");
        }
        seek(0);
    }

    std::uint64_t render(float* out, std::uint64_t frames) override {
        const std::uint64_t made = std::min(frames, totalFrames_ - std::min(position_, totalFrames_));
        std::uint64_t done = 0;
        while (done < made) {
            applyDueTicks();
            const std::uint64_t chunk = std::min({made - done, tickStart(nextTick_) - position_, kBlock});
            renderChips(out + 2 * done, chunk);
            done += chunk;
            position_ += chunk;
        }
        dcBlocker_.process(out, made);
        if (song_.looped) {
            fade(out, made);
        }
        return made;
    }

    bool canSeek() const override { return true; }

    // Replays the register writes before the target without sound, then plays the last
    // interrupt's stretch silently up to the target.
    void seek(double seconds) override {
        const double t = std::min(*info_.duration, std::max(seconds, 0.0));
        const auto target = std::min(totalFrames_, static_cast<std::uint64_t>(outputRate_ * t));
        restart();
        std::uint64_t tick = static_cast<std::uint64_t>(static_cast<double>(target) * song_.frameRate / outputRate_);
        while (tick > 0 && tickStart(tick) > target) {
            --tick;
        }
        while (tickStart(tick + 1) <= target) {
            ++tick;
        }
        for (std::uint64_t i = 0; i < tick && i < song_.ticks(); ++i) {
            writeTick(i);
        }
        nextTick_ = tick;
        position_ = tickStart(tick);
        std::vector<float> silent(2 * (target - position_));
        render(silent.data(), target - position_);
        dcBlocker_.reset();
    }

    double position() const override { return static_cast<double>(position_) / outputRate_; }

    std::vector<std::string> channels() const override { return channelNames_; }

    // Takes effect at once: the chips read their mute mask on every step.
    void setChannelMuted(std::int32_t index, bool muted) override {
        if (index < 0 || static_cast<std::size_t>(index) >= channelNames_.size()) {
            return;
        }
        const std::uint32_t bit = 1u << index;
        muteMask_ = muted ? muteMask_ | bit : muteMask_ & ~bit;
        for (std::size_t chip = 0; chip < chips_.size(); ++chip) {
            chips_[chip].setMuted((muteMask_ >> (3 * chip)) & 7);
        }
    }

private:
    static constexpr std::uint64_t kBlock = 1024;

    std::uint64_t tickStart(std::uint64_t tick) const {
        return static_cast<std::uint64_t>(static_cast<double>(tick) * outputRate_ / song_.frameRate);
    }

    void restart() {
        for (Psg& chip : chips_) {
            chip.reset();
        }
        dcBlocker_.reset();
        nextTick_ = 0;
        position_ = 0;
    }

    void writeTick(std::uint64_t tick) {
        for (std::size_t chip = 0; chip < chips_.size(); ++chip) {
            const zx::ChipFrame& frame = song_.frames[tick * chips_.size() + chip];
            for (int reg = 0; reg < 13; ++reg) {
                chips_[chip].write(reg, frame.regs[static_cast<std::size_t>(reg)]);
            }
            if (frame.shapeWritten) {
                chips_[chip].write(13, frame.regs[13]);
            }
        }
    }

    // Past the last interrupt the chips hold their registers until the track's end.
    void applyDueTicks() {
        while (tickStart(nextTick_) <= position_) {
            if (nextTick_ < song_.ticks()) {
                writeTick(nextTick_);
            }
            ++nextTick_;
        }
    }

    void renderChips(float* out, std::uint64_t frames) {
        if (chips_.size() == 1) {
            chips_[0].render(out, frames);
            return;
        }
        std::fill_n(out, 2 * frames, 0.0f);
        const float gain = 1.0f / static_cast<float>(chips_.size());
        for (Psg& chip : chips_) {
            chip.render(scratch_.data(), frames);
            for (std::uint64_t i = 0; i < 2 * frames; ++i) {
                out[i] += gain * scratch_[i];
            }
        }
    }

    void fade(float* out, std::uint64_t frames) const {
        const std::uint64_t first = position_ - frames;
        for (std::uint64_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(first + i) / outputRate_;
            if (t > fadeStart_) {
                const auto gain = static_cast<float>(std::max(0.0, 1 - (t - fadeStart_) / zx::kFadeSeconds));
                out[2 * i] *= gain;
                out[2 * i + 1] *= gain;
            }
        }
    }

    zx::Song song_;
    std::int32_t outputRate_;
    std::vector<Psg> chips_;
    chips::DcBlocker dcBlocker_;
    std::vector<float> scratch_;
    std::vector<std::string> channelNames_;
    std::uint32_t muteMask_ = 0;
    std::uint64_t totalFrames_ = 0;
    double fadeStart_ = 0;
    std::uint64_t position_ = 0; // output frames since the start
    std::uint64_t nextTick_ = 0; // the next interrupt to write
    TrackInfo info_;
};

} // namespace

std::string_view ZxtuneDecoderFactory::name() const {
    return "zxtune";
}

std::string_view ZxtuneDecoderFactory::description() const {
    return "ZX Spectrum e Amstrad CPC: moduli di Pro Tracker 1, 2 e 3 e Vortex Tracker (PT1, PT2, PT3, TXT, anche "
           "TurboSound), di Sound Tracker e Sound Tracker Pro (STC, ST1, ST3, STP), di ASC Sound Master (ASC, AS0), di "
           "SQ-Tracker (SQT), di Pro Sound Creator (PSC), di Fast Tracker (FTC), di Global Tracker (GTR) e di Pro "
           "Sound Maker (PSM), e flussi PSG e AYC, con i player di Quaverlark su un AY-3-8910 emulato";
}

std::int32_t ZxtuneDecoderFactory::probe(const SourceFile& source) {
    return source.size() <= kMaxModuleSize && formatOf(source.data) != nullptr ? 55 : 0;
}

std::unique_ptr<Decoder> ZxtuneDecoderFactory::open(const SourceFile& source, const OutputSpec& spec) {
    const Format* format = formatOf(source.data);
    if (format == nullptr) {
        throw DecoderError("modulo ZX Spectrum non riconosciuto");
    }
    return std::make_unique<ZxtuneDecoder>(format->read(source.data), spec);
}

} // namespace qz
