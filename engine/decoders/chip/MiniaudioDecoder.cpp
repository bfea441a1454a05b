#include "decoders/chip/MiniaudioDecoder.h"

#include "core/AudioTags.h"
#include "core/Resampler.h"
#include "core/RiffChunk.h"
#include "core/SourceStream.h"
#include "core/Text.h"
#include "decoders/chip/SndfileLibrary.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>

namespace qz {
namespace {

enum class Encoding { None, Wav, Flac, Mpeg, OggVorbis };

constexpr std::array<std::int32_t, 4> kRates{44100, 48000, 32000, 0};
// By bitrate index; rows: MPEG-1 Layer I, II, III, then MPEG-2/2.5 Layer I, then Layers II and III.
constexpr std::array<std::int32_t, 75> kBitrates{
    0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, //
    0, 32, 48, 56, 64,  80,  96,  112, 128, 160, 192, 224, 256, 320, 384, //
    0, 32, 40, 48, 56,  64,  80,  96,  112, 128, 160, 192, 224, 256, 320, //
    0, 32, 48, 56, 64,  80,  96,  112, 128, 144, 160, 176, 192, 224, 256, //
    0, 8,  16, 24, 32,  40,  48,  56,  64,  80,  96,  112, 128, 144, 160};

constexpr std::uint64_t kScanLimit = 65536;
constexpr std::uint64_t kChunk = 1024;

using Bytes = std::span<const std::uint8_t>;

bool hasAt(Bytes bytes, std::uint64_t offset, std::string_view tag) {
    return offset <= bytes.size() && bytes.size() - offset >= tag.size() &&
           std::memcmp(bytes.data() + offset, tag.data(), tag.size()) == 0;
}

// Length in bytes of the MPEG audio frame whose header starts at p, or 0 when none starts there.
// Free-format frames (bitrate index 0) never count.
std::int32_t mpegFrameLength(Bytes bytes, std::uint64_t p) {
    if (p >= bytes.size() || bytes.size() - p < 4 || bytes[p] != 0xFF || (bytes[p + 1] & 0xE0) != 0xE0) {
        return 0;
    }
    const int version = (bytes[p + 1] >> 3) & 3;
    const int layer = (bytes[p + 1] >> 1) & 3;
    if (version == 1 || layer == 0) {
        return 0;
    }
    const int bitrateIndex = bytes[p + 2] >> 4;
    const int rateIndex = (bytes[p + 2] >> 2) & 3;
    const std::int32_t padding = (bytes[p + 2] >> 1) & 1;
    if (bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
        return 0;
    }
    std::int32_t rate = kRates[rateIndex];
    if (version == 3) {
        const std::int32_t bitrate = kBitrates[(3 - layer) * 15 + bitrateIndex];
        return layer == 3 ? (12000 * bitrate / rate + padding) * 4 : 144000 * bitrate / rate + padding;
    }
    rate = version == 2 ? rate / 2 : rate / 4;
    if (layer == 3) {
        return (12000 * kBitrates[45 + bitrateIndex] / rate + padding) * 4;
    }
    const std::int32_t k = layer == 1 ? 72 : 144;
    return k * 1000 * kBitrates[60 + bitrateIndex] / rate + padding;
}

// Whether `count` frames chain from `start`; a chain that reaches the end of the data counts.
bool framesChain(Bytes bytes, std::uint64_t start, int count) {
    std::uint64_t pos = start;
    for (int i = 0; i < count; ++i) {
        const std::int32_t length = mpegFrameLength(bytes, pos);
        if (length == 0) {
            return false;
        }
        pos += static_cast<std::uint64_t>(length);
        if (pos >= bytes.size()) {
            return true;
        }
    }
    return true;
}

// Samples one decoded frame gives, from a header mpegFrameLength accepted.
std::uint64_t mpegFrameSamples(const std::uint8_t* header) {
    const int version = (header[1] >> 3) & 3;
    const int layer = (header[1] >> 1) & 3;
    return layer == 3 ? 384 : layer == 1 && version != 3 ? 576 : 1152;
}

// Whether the frame at `first` is a Xing or Info frame, which carries the stream's length and, from
// LAME, the encoder's delay and padding; libsndfile reads those and gives the exact length.
bool hasLengthHeader(Bytes bytes, std::uint64_t first) {
    const bool mpeg1 = ((bytes[first + 1] >> 3) & 3) == 3;
    const bool mono = (bytes[first + 3] >> 6) == 3;
    const std::uint64_t at = first + 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    return hasAt(bytes, at, "Xing") || hasAt(bytes, at, "Info");
}

// The samples a stream without a length header decodes to: its whole frames, counted from their
// headers from the first one on. libsndfile would guess the length from the size and the bitrate.
// Frames beyond the bytes in memory are read from the file. 0 when no frame is found.
std::uint64_t countMpegSamples(const SourceFile& source) {
    const Bytes bytes(source.data);
    const std::uint64_t t = id3TagSize(bytes);
    std::uint64_t pos = t;
    const std::uint64_t scanEnd = std::min(t + kScanLimit, static_cast<std::uint64_t>(bytes.size()));
    while (pos < scanEnd && !(mpegFrameLength(bytes, pos) != 0 && framesChain(bytes, pos, 3))) {
        ++pos;
    }
    if (pos >= scanEnd || hasLengthHeader(bytes, pos)) {
        return 0;
    }
    std::optional<SourceStream> rest;
    if (!source.complete()) {
        rest.emplace(source);
    }
    const auto headerAt = [&](std::uint64_t at, std::array<std::uint8_t, 4>& header) {
        if (at + header.size() <= bytes.size()) {
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), header.size(), header.begin());
            return true;
        }
        return rest && rest->seek(at) && rest->read(header.data(), header.size()) == header.size();
    };
    std::uint64_t samples = 0;
    std::array<std::uint8_t, 4> header{};
    while (headerAt(pos, header)) {
        const std::int32_t length = mpegFrameLength(header, 0);
        if (length == 0 || static_cast<std::uint64_t>(length) > source.size() - pos) {
            break;
        }
        samples += mpegFrameSamples(header.data());
        pos += static_cast<std::uint64_t>(length);
    }
    return samples;
}

bool hasMpegExtension(const std::filesystem::path& path) {
    const std::string extension = asciiLower(path.extension().string());
    return extension == ".mp3" || extension == ".mp2" || extension == ".mpga";
}

Encoding detect(const SourceFile& source) {
    const Bytes bytes(source.data);
    const std::uint64_t n = bytes.size();
    if (hasAt(bytes, 0, "RIFF") || hasAt(bytes, 0, "RF64")) {
        if (hasAt(bytes, 8, "WAVE")) {
            return Encoding::Wav;
        }
    } else if (hasAt(bytes, 0, "OggS") && n >= 28) {
        const std::uint64_t segments = bytes[26];
        const bool vorbis = n >= segments + 34 && bytes[27 + segments] == 0x01 && hasAt(bytes, 28 + segments, "vorbis");
        return vorbis ? Encoding::OggVorbis : Encoding::None;
    }
    const std::uint64_t t = id3TagSize(bytes);
    if (hasAt(bytes, t, "fLaC")) {
        return Encoding::Flac;
    }
    if (framesChain(bytes, t, t > 0 ? 1 : 4)) {
        return Encoding::Mpeg;
    }
    if (!hasMpegExtension(source.path)) {
        return Encoding::None;
    }
    const std::uint64_t end = std::min(t + kScanLimit, n);
    for (std::uint64_t j = t; j < end; ++j) {
        if (framesChain(bytes, j, 3)) {
            return Encoding::Mpeg;
        }
    }
    return Encoding::None;
}

std::string mpegFormat(Bytes bytes) {
    const std::uint64_t t = id3TagSize(bytes);
    const std::uint64_t end = std::min(t + kScanLimit, static_cast<std::uint64_t>(bytes.size()));
    for (std::uint64_t i = t; i < end; ++i) {
        if (mpegFrameLength(bytes, i) != 0) {
            const int layer = (bytes[i + 1] >> 1) & 3;
            return layer == 1 ? "MP3" : layer == 2 ? "MP2" : "MP1";
        }
    }
    return "MP3";
}

// The format text and the tags, after the encoding.
void describe(Encoding encoding, Bytes bytes, TrackInfo& info) {
    TitleArtist tags;
    switch (encoding) {
    case Encoding::Wav:
        info.format = "WAV";
        tags = readWavTags(bytes);
        break;
    case Encoding::Flac:
        info.format = "FLAC";
        tags = readFlacTags(bytes);
        break;
    case Encoding::Mpeg:
        info.format = mpegFormat(bytes);
        tags = readId3Tags(bytes);
        break;
    case Encoding::OggVorbis:
        info.format = "Ogg Vorbis";
        tags = readOggVorbisTags(bytes);
        break;
    case Encoding::None:
        break;
    }
    info.title = std::move(tags.title);
    info.author = std::move(tags.artist);
}

SourceStream& streamOf(void* user) {
    return *static_cast<SourceStream*>(user);
}

sf_count_t streamLength(void* user) {
    return static_cast<sf_count_t>(streamOf(user).size());
}

sf_count_t streamSeek(sf_count_t offset, int whence, void* user) {
    SourceStream& stream = streamOf(user);
    const auto size = static_cast<sf_count_t>(stream.size());
    const sf_count_t base = whence == SEEK_CUR   ? static_cast<sf_count_t>(stream.position())
                            : whence == SEEK_END ? size
                                                 : 0;
    if ((offset < 0 && -offset > base) || (offset > 0 && offset > size - base)) {
        return -1;
    }
    stream.seek(static_cast<std::uint64_t>(base + offset));
    return base + offset;
}

sf_count_t streamRead(void* out, sf_count_t count, void* user) {
    return static_cast<sf_count_t>(
        streamOf(user).read(out, static_cast<std::uint64_t>(std::max<sf_count_t>(count, 0))));
}

sf_count_t streamWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t streamTell(void* user) {
    return static_cast<sf_count_t>(streamOf(user).position());
}

SF_VIRTUAL_IO kStreamIo{streamLength, streamSeek, streamRead, streamWrite, streamTell};

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

SndfilePtr openStream(SourceStream& stream, SF_INFO& format, const std::string& formatText) {
    sndfile::library().require();
    format = SF_INFO{};
    SndfilePtr file(sf_open_virtual(&kStreamIo, SFM_READ, &format, &stream));
    if (!file || format.samplerate <= 0 || format.channels <= 0) {
        throw DecoderError("file " + formatText + " non valido");
    }
    return file;
}

// The channel count in a WAVE file's first top-level format chunk, or none.
std::optional<int> firstFormatChannels(Bytes bytes) {
    const std::optional<RiffChunk> format = findRiffChunk(bytes, "fmt ");
    if (!format || format->size < 4 || format->offset + 12 > bytes.size()) {
        return std::nullopt;
    }
    return bytes[format->offset + 10] | (bytes[format->offset + 11] << 8);
}

// libsndfile can report the channels of a format chunk found later in the file while its channel
// map keeps the first chunk's count, and then copies the map out past its end.
bool channelMapIsSafe(Encoding encoding, Bytes bytes, int channels) {
    return encoding != Encoding::Wav || firstFormatChannels(bytes) == channels;
}

// Gains of each channel on the left and right side. Channels the file places get their side,
// centre channels both at -3 dB, the LFE nothing; without a placement the first two channels are
// left and right and any further one goes to both sides. Each side is normalised so that the mix
// stays within the range of its inputs.
std::vector<std::array<float, 2>> stereoWeights(SNDFILE* file, int channels, bool askMap) {
    if (channels == 1) {
        return {{1.0f, 1.0f}};
    }
    constexpr float kCentre = 0.70710678f;
    std::vector<int> map(static_cast<std::size_t>(channels));
    const bool placed = askMap && sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                                             static_cast<int>(map.size() * sizeof(int))) == SF_TRUE;
    std::vector<std::array<float, 2>> weights(map.size());
    for (std::size_t i = 0; i < map.size(); ++i) {
        std::array<float, 2>& w = weights[i];
        switch (placed ? map[i] : SF_CHANNEL_MAP_INVALID) {
        case SF_CHANNEL_MAP_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
        case SF_CHANNEL_MAP_REAR_LEFT:
        case SF_CHANNEL_MAP_SIDE_LEFT:
        case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
        case SF_CHANNEL_MAP_TOP_REAR_LEFT:
            w = {1.0f, 0.0f};
            break;
        case SF_CHANNEL_MAP_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
        case SF_CHANNEL_MAP_REAR_RIGHT:
        case SF_CHANNEL_MAP_SIDE_RIGHT:
        case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
        case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
            w = {0.0f, 1.0f};
            break;
        case SF_CHANNEL_MAP_MONO:
        case SF_CHANNEL_MAP_CENTER:
        case SF_CHANNEL_MAP_FRONT_CENTER:
        case SF_CHANNEL_MAP_REAR_CENTER:
        case SF_CHANNEL_MAP_TOP_CENTER:
        case SF_CHANNEL_MAP_TOP_FRONT_CENTER:
        case SF_CHANNEL_MAP_TOP_REAR_CENTER:
            w = {kCentre, kCentre};
            break;
        case SF_CHANNEL_MAP_LFE:
            w = {0.0f, 0.0f};
            break;
        default:
            w = i == 0   ? std::array<float, 2>{1.0f, 0.0f}
                : i == 1 ? std::array<float, 2>{0.0f, 1.0f}
                         : std::array<float, 2>{kCentre, kCentre};
            break;
        }
    }
    for (int side = 0; side < 2; ++side) {
        float sum = 0.0f;
        for (const auto& w : weights) {
            sum += w[side];
        }
        for (auto& w : weights) {
            w[side] = sum > 0.0f ? w[side] / sum : 0.0f;
        }
    }
    return weights;
}

class MiniaudioDecoder : public Decoder {
public:
    MiniaudioDecoder(const SourceFile& source, Encoding encoding, const OutputSpec& spec)
        : stream_(source), sampleRate_(spec.sampleRate), info_(makeInfo(encoding, source.data)),
          file_(openStream(stream_, format_, info_.format)),
          weights_(
              stereoWeights(file_.get(), format_.channels, channelMapIsSafe(encoding, source.data, format_.channels))),
          native_(kChunk * static_cast<std::size_t>(format_.channels)), resampler_(format_.samplerate, sampleRate_) {
        if (encoding == Encoding::Mpeg) {
            if (const std::uint64_t samples = countMpegSamples(source); samples > 0) {
                format_.frames = static_cast<sf_count_t>(samples);
            }
        }
        if (format_.frames > 0 && format_.frames != SF_COUNT_MAX) {
            info_.duration = static_cast<double>(format_.frames) / format_.samplerate;
        }
    }

    const TrackInfo& info() const override { return info_; }

    void selectSubsong(std::int32_t /*index*/) override { seek(0.0); }

    std::uint64_t render(float* out, std::uint64_t frames) override {
        const std::uint64_t produced =
            resampler_.render(out, frames, [this](float* into, std::uint64_t count) { return pull(into, count); });
        rendered_ += produced;
        return produced;
    }

    bool canSeek() const override { return true; }

    void seek(double seconds) override {
        sf_count_t target = std::llround(std::max(seconds, 0.0) * format_.samplerate);
        if (format_.frames > 0 && target > format_.frames) {
            target = format_.frames;
        }
        sf_seek(file_.get(), target, SEEK_SET);
        resampler_.reset();
        start_ = static_cast<double>(target) / format_.samplerate;
        rendered_ = 0;
    }

    double position() const override { return start_ + static_cast<double>(rendered_) / sampleRate_; }

private:
    static TrackInfo makeInfo(Encoding encoding, Bytes bytes) {
        TrackInfo info;
        describe(encoding, bytes, info);
        info.backend = "miniaudio";
        info.platform = "audio";
        return info;
    }

    // Frames at the file's own rate, already folded to stereo.
    std::uint64_t pull(float* out, std::uint64_t frames) {
        std::uint64_t done = 0;
        const int channels = format_.channels;
        while (done < frames) {
            const auto want = static_cast<sf_count_t>(std::min(frames - done, kChunk));
            float* stereo = out + 2 * done;
            const sf_count_t got = sf_readf_float(file_.get(), channels == 2 ? stereo : native_.data(), want);
            if (got <= 0) {
                break;
            }
            if (channels != 2) {
                for (sf_count_t f = 0; f < got; ++f) {
                    const float* in = native_.data() + f * channels;
                    float left = 0.0f;
                    float right = 0.0f;
                    for (int c = 0; c < channels; ++c) {
                        left += in[c] * weights_[c][0];
                        right += in[c] * weights_[c][1];
                    }
                    stereo[2 * f] = left;
                    stereo[2 * f + 1] = right;
                }
            }
            done += static_cast<std::uint64_t>(got);
        }
        return done;
    }

    SourceStream stream_; // libsndfile reads it for the decoder's whole life
    std::int32_t sampleRate_;
    TrackInfo info_;
    SF_INFO format_{};
    SndfilePtr file_;
    std::vector<std::array<float, 2>> weights_;
    std::vector<float> native_;
    Resampler resampler_;
    double start_ = 0.0;
    std::uint64_t rendered_ = 0; // output frames since the last seek
};

} // namespace

std::int32_t MiniaudioDecoderFactory::probe(const SourceFile& source) {
    return detect(source) != Encoding::None ? 90 : 0;
}

std::unique_ptr<Decoder> MiniaudioDecoderFactory::open(const SourceFile& source, const OutputSpec& spec) {
    const Encoding encoding = detect(source);
    if (encoding == Encoding::None) {
        throw DecoderError("non è un file audio riconosciuto");
    }
    return std::make_unique<MiniaudioDecoder>(source, encoding, spec);
}

} // namespace qz
