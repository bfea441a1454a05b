#include "decoders/chip/XaDecoder.h"

#include "core/Resampler.h"
#include "core/RiffChunk.h"
#include "core/Text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace qz {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::array<std::uint8_t, 12> kSync = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr std::uint64_t kRawSector = 2352;
constexpr std::uint64_t kBareSector = 2336;
constexpr std::uint64_t kGroups = 18;
constexpr std::uint64_t kGroupSize = 128;
constexpr int kWords = 28;
constexpr std::uint8_t kAudio = 0x04;

struct Layout {
    std::uint64_t dataStart = 0;
    std::uint64_t sectorCount = 0;
    std::uint64_t sectorSize = 0;
    std::uint64_t subheaderOffset = 0;
    bool valid = false;
};

// The "data" chunk of a RIFF CDXA file.
std::optional<RiffChunk> riffData(const Bytes& bytes) {
    if (bytes.size() < 20 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "CDXA", 4) != 0) {
        return std::nullopt;
    }
    return findRiffChunk(bytes, "data");
}

// A subheader equal to its copy, with the audio bit: what an XA audio sector carries.
bool isAudioSector(const std::uint8_t* subheader) {
    return std::memcmp(subheader, subheader + 4, 4) == 0 && (subheader[2] & kAudio) != 0;
}

// fileSize: the whole file's, of which bytes may be only the start.
Layout rawLayout(const Bytes& bytes, std::uint64_t fileSize) {
    Layout layout;
    if (bytes.size() < kBareSector) {
        return layout;
    }
    const bool synced = bytes.size() >= kRawSector && std::equal(kSync.begin(), kSync.end(), bytes.begin());
    layout.sectorSize = synced ? kRawSector : kBareSector;
    layout.subheaderOffset = synced ? 16 : 0;
    if (fileSize % layout.sectorSize != 0) {
        return layout;
    }
    layout.sectorCount = fileSize / layout.sectorSize;
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(layout.sectorCount, 8); ++i) {
        if (!isAudioSector(bytes.data() + i * layout.sectorSize + layout.subheaderOffset)) {
            return layout;
        }
    }
    layout.valid = true;
    return layout;
}

Layout openLayout(const Bytes& bytes) {
    if (bytes.size() >= 12) {
        if (const auto chunk = riffData(bytes)) {
            const std::uint64_t available = bytes.size() - chunk->offset - 8;
            return {chunk->offset + 8, std::min(chunk->size, available) / kRawSector, kRawSector, 16, true};
        }
    }
    return rawLayout(bytes, bytes.size());
}

bool hasXaExtension(const std::filesystem::path& path) {
    return asciiLower(path.extension().string()) == ".xa";
}

// One channel's history; the filter weights of the CD-ROM XA standard, in 64ths.
struct Predictor {
    static constexpr std::array<std::int32_t, 4> kPositive = {0, 60, 115, 98};
    static constexpr std::array<std::int32_t, 4> kNegative = {0, 0, -52, -55};

    std::int32_t s1 = 0;
    std::int32_t s2 = 0;

    std::int32_t next(std::int32_t shifted, int filter) {
        const std::int32_t predicted = (kPositive[filter] * s1 + kNegative[filter] * s2 + 32) >> 6;
        const std::int32_t sample = std::clamp(predicted + shifted, -32768, 32767);
        s2 = s1;
        s1 = sample;
        return sample;
    }
};

struct Stream {
    std::uint32_t key = 0; // file number * 256 + channel number
    std::uint8_t coding = 0;
    std::vector<std::uint64_t> sectors;
};

class XaDecoder : public Decoder {
public:
    XaDecoder(const SourceFile& source, const OutputSpec& spec)
        : bytes_(source.data), layout_(openLayout(bytes_)), sampleRate_(spec.sampleRate) {
        if (!layout_.valid) {
            throw DecoderError("non è un flusso XA");
        }
        findStreams();
        if (streams_.empty()) {
            throw DecoderError("nessun settore audio XA");
        }
        const std::u8string stem = source.path.stem().u8string();
        info_.backend = "xa";
        info_.platform = "playstation";
        info_.format = "XA ADPCM";
        info_.title.assign(stem.begin(), stem.end());
        info_.subsongCount = static_cast<std::int32_t>(streams_.size());
        selectSubsong(0);
    }

    const TrackInfo& info() const override { return info_; }

    void selectSubsong(std::int32_t index) override {
        const Stream& stream = streams_.at(static_cast<std::size_t>(index));
        const bool stereo = (stream.coding & 3) == 1;
        const bool eightBit = ((stream.coding >> 4) & 3) == 1;
        const std::int32_t nativeRate = ((stream.coding >> 2) & 3) == 1 ? 18900 : 37800;
        resampler_ = std::make_unique<Resampler>(nativeRate, sampleRate_);
        stream_ = &stream;
        stereo_ = stereo;
        eightBit_ = eightBit;
        nativeRate_ = nativeRate;
        framesPerSector_ = (eightBit ? 2016 : 4032) / (stereo ? 2 : 1);

        info_.currentSubsong = index;
        info_.player = std::string(nativeRate == 18900 ? "18,9" : "37,8") + " kHz " + (stereo ? "stereo" : "mono") +
                       (eightBit ? ", 8 bit" : "");
        info_.duration = static_cast<double>(stream.sectors.size() * framesPerSector_) / nativeRate;

        nextSector_ = 0;
        restart();
        outputFrames_ = 0;
        if (!stream.sectors.empty()) {
            decodeSector();
        }
    }

    std::uint64_t render(float* out, std::uint64_t frames) override {
        const std::uint64_t made = resampler_->render(out, frames, source_);
        outputFrames_ += made;
        return made;
    }

    bool canSeek() const override { return true; }

    void seek(double seconds) override {
        const double t = std::min(info_.duration.value_or(0.0), std::max(seconds, 0.0));
        const auto frame = static_cast<std::uint64_t>(nativeRate_ * t);
        nextSector_ = frame / framesPerSector_;
        restart();
        if (nextSector_ < stream_->sectors.size()) {
            decodeSector();
            readPosition_ = (frame % framesPerSector_) * 2;
        }
        outputFrames_ = static_cast<std::uint64_t>(sampleRate_ * t);
    }

    double position() const override { return static_cast<double>(outputFrames_) / sampleRate_; }

private:
    void findStreams() {
        for (std::uint64_t i = 0; i < layout_.sectorCount; ++i) {
            const std::uint8_t* subheader = sectorAt(i);
            if (!isAudioSector(subheader)) {
                continue; // video, data and filler sectors
            }
            const std::uint32_t key = subheader[0] * 256u + subheader[1];
            auto stream = std::find_if(streams_.begin(), streams_.end(), [&](const Stream& s) { return s.key == key; });
            if (stream == streams_.end()) {
                stream = streams_.insert(streams_.end(), Stream{key, subheader[3], {}});
            }
            stream->sectors.push_back(i);
        }
    }

    const std::uint8_t* sectorAt(std::uint64_t index) const {
        return bytes_.data() + layout_.dataStart + index * layout_.sectorSize + layout_.subheaderOffset;
    }

    // Forgets the decoded sector and the channel histories, so nothing of the old place is heard.
    void restart() {
        buffer_.clear();
        readPosition_ = 0;
        left_ = {};
        right_ = {};
        resampler_->reset();
    }

    void decodeSector() {
        buffer_.clear();
        readPosition_ = 0;
        const std::uint8_t* sound = sectorAt(stream_->sectors[nextSector_++]) + 8;
        const int units = eightBit_ ? 4 : 8;
        for (std::uint64_t g = 0; g < kGroups; ++g) {
            const std::uint8_t* group = sound + g * kGroupSize;
            for (int u = 0; u < units; ++u) {
                decodeUnit(group, u);
            }
        }
    }

    void decodeUnit(const std::uint8_t* group, int unit) {
        const std::uint8_t parameter = group[4 + unit];
        const int shift = (parameter & 0x0F) > 12 ? 9 : parameter & 0x0F;
        const int filter = (parameter >> 4) & 3;
        const bool right = stereo_ && (unit & 1) != 0;
        Predictor& predictor = right ? right_ : left_;
        // A right unit fills the frames its left unit has just appended.
        const std::size_t first = right ? buffer_.size() - kWords * 2 : buffer_.size();
        if (!right) {
            buffer_.resize(buffer_.size() + kWords * 2, 0.0f);
        }
        for (int j = 0; j < kWords; ++j) {
            std::int32_t raw;
            if (eightBit_) {
                raw = static_cast<std::int8_t>(group[16 + 4 * j + unit]) * 256;
            } else {
                const std::uint8_t byte = group[16 + 4 * j + (unit >> 1)];
                const int nibble = (unit & 1) != 0 ? byte >> 4 : byte & 0x0F;
                raw = (nibble >= 8 ? nibble - 16 : nibble) * 4096;
            }
            const float value = static_cast<float>(predictor.next(raw >> shift, filter)) / 32768.0f;
            float* frame = buffer_.data() + first + static_cast<std::size_t>(j) * 2;
            if (right) {
                frame[1] = value;
            } else {
                frame[0] = value;
                frame[1] = stereo_ ? 0.0f : value;
            }
        }
    }

    // The resampler's source: copies decoded frames, decoding the next sector whenever the buffer is
    // used up; fewer frames than asked only at the end of the stream.
    std::uint64_t pull(float* out, std::uint64_t frames) {
        std::uint64_t done = 0;
        while (done < frames) {
            if (readPosition_ >= buffer_.size()) {
                if (nextSector_ >= stream_->sectors.size()) {
                    break;
                }
                decodeSector();
            }
            const std::uint64_t take = std::min<std::uint64_t>(frames - done, (buffer_.size() - readPosition_) / 2);
            std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(readPosition_), take * 2, out + done * 2);
            readPosition_ += take * 2;
            done += take;
        }
        return done;
    }

    Bytes bytes_;
    Layout layout_;
    std::int32_t sampleRate_;
    std::vector<Stream> streams_; // in the order of each stream's first audio sector
    const Stream* stream_ = nullptr;
    bool stereo_ = false;
    bool eightBit_ = false;
    std::int32_t nativeRate_ = 37800;
    std::uint64_t framesPerSector_ = 4032;
    std::uint64_t nextSector_ = 0; // index into the current stream's sectors
    Predictor left_;
    Predictor right_;
    std::vector<float> buffer_;    // one decoded sector, interleaved stereo at the native rate
    std::size_t readPosition_ = 0; // in floats
    std::unique_ptr<Resampler> resampler_;
    Resampler::Source source_ = [this](float* out, std::uint64_t frames) { return pull(out, frames); };
    std::uint64_t outputFrames_ = 0;
    TrackInfo info_;
};

} // namespace

std::string_view XaDecoderFactory::name() const {
    return "xa";
}

std::string_view XaDecoderFactory::description() const {
    return "XA ADPCM: l'audio in streaming dei CD della PlayStation";
}

std::int32_t XaDecoderFactory::probe(const SourceFile& source) {
    if (riffData(source.data)) {
        return 80;
    }
    if (!hasXaExtension(source.path)) {
        return 0;
    }
    return rawLayout(source.data, source.size()).valid ? 60 : 0;
}

std::unique_ptr<Decoder> XaDecoderFactory::open(const SourceFile& source, const OutputSpec& spec) {
    return std::make_unique<XaDecoder>(source, spec);
}

} // namespace qz
