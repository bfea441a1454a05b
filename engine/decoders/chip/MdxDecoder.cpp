#include "decoders/chip/MdxDecoder.h"

#include "core/Resampler.h"
#include "core/SourceFile.h"
#include "core/Text.h"
#include "decoders/chip/MdxDriver.h"
#include "decoders/chip/MdxFile.h"

#include <algorithm>
#include <array>

namespace qz {
namespace {

using mdx::Header;
using mdx::kRate;
using mdx::MdxDriver;
using mdx::Pdx;

constexpr std::int32_t kLoops = 2;
constexpr double kLongest = 1800.0;
constexpr std::uint64_t kSkipPiece = 1024;

bool hasExtension(const SourceFile& source, std::string_view ext) {
    return asciiLower(source.path.extension().string()) == ext;
}

std::optional<Header> headerOf(const SourceFile& source) {
    if (!hasExtension(source, ".mdx")) {
        return std::nullopt;
    }
    return mdx::readHeader(source.data);
}

// The bank the song names, beside it; a name that is not a plain file name, or a bank that cannot
// be read, leaves the song without samples.
std::shared_ptr<const Pdx> findPdx(const SourceFile& source, const std::string& name) {
    if (name.empty()) {
        return nullptr;
    }
    const std::string lower = asciiLower(name);
    const bool named = lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".pdx") == 0;
    const std::string file = named ? name : name + ".pdx";
    const std::filesystem::path path = findIgnoringCase(source.path.parent_path(), file);
    if (path.empty()) {
        return nullptr;
    }
    try {
        return std::make_shared<const Pdx>(mdx::readPdx(loadSourceFile(path).data));
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

class MdxDecoder : public Decoder {
public:
    MdxDecoder(const SourceFile& source, Header header, std::shared_ptr<const Pdx> pdx, const OutputSpec& spec)
        : song_(source.data), header_(std::move(header)), pdx_(std::move(pdx)), outputRate_(spec.sampleRate) {
        MdxDriver measure(song_, header_, pdx_, kLoops);
        const auto longest = static_cast<std::uint64_t>(kLongest * kRate);
        while (length_ < longest && measure.step()) {
            length_ += measure.tickSamples();
        }
        restart(0.0);
        const std::size_t tracks = header_.tracks.size();
        for (std::size_t n = 0; n < tracks; ++n) {
            channels_.push_back(n < 8 ? std::string("FM ") + static_cast<char>('A' + n)
                                      : std::string("PCM ") + static_cast<char>('P' + (n - 8)));
        }
        info_.backend = "mdx";
        info_.platform = "x68000";
        info_.format = tracks > 9 ? "MDX (PCM8)" : "MDX";
        info_.player = "driver MDX di Quaverlark";
        if (!header_.pdxName.empty()) {
            info_.player += pdx_ ? " con il PDX" : ", senza il PDX";
        }
        info_.title = shiftJisToUtf8(header_.title);
        info_.duration = static_cast<double>(length_) / kRate;
    }

    const TrackInfo& info() const override { return info_; }

    void selectSubsong(std::int32_t index) override {
        if (index != 0) {
            throw DecoderError("sottobrano " + std::to_string(index + 1) + " non valido");
        }
        restart(0.0);
    }

    std::uint64_t render(float* out, std::uint64_t frames) override {
        if (!driver_) {
            return 0;
        }
        const std::uint64_t got =
            resampler_->render(out, frames, [this](float* to, std::uint64_t n) { return synthesize(to, n); });
        delivered_ += got;
        return got;
    }

    bool canSeek() const override { return true; }

    void seek(double seconds) override { restart(seconds); }

    double position() const override { return static_cast<double>(delivered_) / outputRate_; }

    std::vector<std::string> channels() const override { return channels_; }

    void setChannelMuted(std::int32_t index, bool muted) override {
        if (index < 0 || static_cast<std::size_t>(index) >= channels_.size()) {
            return;
        }
        const std::uint32_t bit = 1u << index;
        mute_ = muted ? mute_ | bit : mute_ & ~bit;
        if (driver_) {
            driver_->setMuted(mute_);
        }
    }

private:
    // Steps the song to the target tick without sound, then sounds only the part of that tick before
    // the target. Until it is done the decoder has no song: a failure leaves it ended.
    void restart(double seconds) {
        driver_.reset();
        resampler_.reset();
        const double target = std::min(static_cast<double>(length_) / kRate, std::max(seconds, 0.0));
        const auto e = std::min(length_, static_cast<std::uint64_t>(target * kRate));
        auto driver = std::make_unique<MdxDriver>(song_, header_, pdx_, kLoops);
        driver->setMuted(mute_);
        auto resampler = std::make_unique<Resampler>(kRate, outputRate_);
        std::uint64_t f = 0;
        tickLeft_ = 0;
        while (driver->step()) {
            const std::uint64_t h = driver->tickSamples();
            if (e < f + h) {
                tickLeft_ = h;
                std::array<float, 2 * kSkipPiece> scratch{};
                for (std::uint64_t skip = e - f; skip > 0;) {
                    const std::uint64_t piece = std::min(skip, kSkipPiece);
                    driver->render(scratch.data(), piece);
                    skip -= piece;
                    tickLeft_ -= piece;
                }
                break;
            }
            f += h;
        }
        synthesized_ = e;
        delivered_ = static_cast<std::uint64_t>(target * outputRate_);
        driver_ = std::move(driver);
        resampler_ = std::move(resampler);
    }

    // The resampler's source: the song at the chip's rate, cut at the measured length.
    std::uint64_t synthesize(float* out, std::uint64_t asked) {
        const std::uint64_t k = synthesized_ < length_ ? std::min(asked, length_ - synthesized_) : 0;
        std::uint64_t done = 0;
        while (done < k) {
            if (tickLeft_ == 0) {
                if (!driver_->step()) {
                    break;
                }
                tickLeft_ = driver_->tickSamples();
            }
            const std::uint64_t m = std::min<std::uint64_t>(k - done, tickLeft_);
            driver_->render(out + 2 * done, m);
            tickLeft_ -= m;
            done += m;
        }
        synthesized_ += done;
        return done;
    }

    std::vector<std::uint8_t> song_;
    Header header_;
    std::shared_ptr<const Pdx> pdx_;
    std::int32_t outputRate_;
    std::unique_ptr<MdxDriver> driver_;
    std::unique_ptr<Resampler> resampler_;
    std::vector<std::string> channels_;
    std::uint32_t mute_ = 0;
    std::uint64_t length_ = 0;      // chip samples from the start to the end
    std::uint64_t synthesized_ = 0; // chip samples made from the song's start
    std::uint64_t delivered_ = 0;   // output frames from the song's start
    std::uint64_t tickLeft_ = 0;    // chip samples of the current tick still to make
    TrackInfo info_;
};

} // namespace

std::string_view MdxDecoderFactory::name() const {
    return "mdx";
}

std::string_view MdxDecoderFactory::description() const {
    return "Sharp X68000: brani MDX (con i campioni PDX) sul driver di Quaverlark, con YM2151 e MSM6258 emulati";
}

std::int32_t MdxDecoderFactory::probe(const SourceFile& source) {
    return headerOf(source) ? 80 : 0;
}

std::unique_ptr<Decoder> MdxDecoderFactory::open(const SourceFile& source, const OutputSpec& spec) {
    std::optional<Header> header = headerOf(source);
    if (!header) {
        throw DecoderError("non è un MDX");
    }
    std::shared_ptr<const Pdx> pdx = findPdx(source, header->pdxName);
    return std::make_unique<MdxDecoder>(source, std::move(*header), std::move(pdx), spec);
}

} // namespace qz
