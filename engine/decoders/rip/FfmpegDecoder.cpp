#include "decoders/rip/FfmpegDecoder.h"

#include "decoders/rip/FfmpegSignatures.h"

#include "core/Resampler.h"
#include "core/SourceStream.h"
#include "core/Text.h"
#include "decoders/rip/FfmpegIo.h"
#include "decoders/rip/FfmpegLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace qz {
namespace {

constexpr std::size_t kDemuxerProbeBytes = 262144;
constexpr int kMinimumProbeScore = 50;
constexpr std::int32_t kMaxErrorsInARow = 100;
// Start decoding this long before a seek target, so that decoders which need a run-in have one.
constexpr double kSeekRunIn = 0.2;

std::string fileName(const SourceFile& source) {
    const std::u8string name = source.path.filename().u8string();
    return {name.begin(), name.end()};
}

} // namespace

const AVInputFormat* ffmpeg::probeContainer(const SourceFile& source) {
    const std::size_t size = std::min(source.data.size(), kDemuxerProbeBytes);
    const std::string name = fileName(source);
    std::vector<std::uint8_t> buffer(size + AVPROBE_PADDING_SIZE, 0);
    std::copy_n(source.data.begin(), size, buffer.begin());
    AVProbeData probe{};
    probe.filename = name.c_str();
    probe.buf = buffer.data();
    probe.buf_size = static_cast<int>(size);
    int score = 0;
    const AVInputFormat* format = av_probe_input_format3(&probe, 1, &score);
    if (format == nullptr || score < kMinimumProbeScore) {
        return nullptr;
    }
    const bool accepted = std::find(kContainers.begin(), kContainers.end(), format->name) != kContainers.end();
    return accepted ? format : nullptr;
}

namespace {

// FFmpeg's probe runs every demuxer it has: a quick look at the signatures spares it most files,
// and spares opening FFmpeg at all for them.
bool mayBeAccepted(const SourceFile& source) {
    const std::size_t size = std::min(source.data.size(), kDemuxerProbeBytes);
    return ffmpeg::mayBeAccepted({source.data.data(), size}, fileName(source));
}

std::string metadata(const AVDictionary* dictionary, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(dictionary, key, nullptr, 0);
    return entry != nullptr && entry->value != nullptr ? entry->value : "";
}

struct CodecName {
    AVCodecID codec;
    const char* name;
    bool whole; // names the file alone, whatever the container
};

constexpr CodecName kCodecNames[] = {
    {AV_CODEC_ID_MP3, "MP3", false},
    {AV_CODEC_ID_AAC, "AAC", false},
    {AV_CODEC_ID_AAC_LATM, "AAC", false},
    {AV_CODEC_ID_VORBIS, "Vorbis", false},
    {AV_CODEC_ID_FLAC, "FLAC", false},
    {AV_CODEC_ID_ALAC, "ALAC", false},
    {AV_CODEC_ID_OPUS, "Opus", false},
    {AV_CODEC_ID_WMAV1, "WMA", true},
    {AV_CODEC_ID_WMAV2, "WMA", true},
    {AV_CODEC_ID_WMAPRO, "WMA Pro", true},
    {AV_CODEC_ID_WMALOSSLESS, "WMA Lossless", true},
    {AV_CODEC_ID_MUSEPACK7, "Musepack", true},
    {AV_CODEC_ID_MUSEPACK8, "Musepack", true},
    {AV_CODEC_ID_APE, "Monkey's Audio", true},
    {AV_CODEC_ID_WAVPACK, "WavPack", true},
    {AV_CODEC_ID_TTA, "TTA", true},
    {AV_CODEC_ID_TAK, "TAK", true},
};

// extension: lower-cased, dot included.
std::string containerName(std::string_view demuxer, AVCodecID codec, std::string_view extension) {
    if (demuxer == "mov,mp4,m4a,3gp,3g2,mj2") {
        return extension == ".m4a" || extension == ".m4b" ? "M4A" : "MP4";
    }
    if (demuxer == "ogg") {
        return "Ogg";
    }
    if (demuxer == "caf") {
        return "CAF";
    }
    if (demuxer == "matroska,webm") {
        return extension == ".webm" ? "WebM" : "Matroska";
    }
    if (demuxer == "aiff") {
        const bool plain = codec == AV_CODEC_ID_PCM_S16BE || codec == AV_CODEC_ID_PCM_S8 ||
                           codec == AV_CODEC_ID_PCM_S24BE || codec == AV_CODEC_ID_PCM_S32BE;
        return plain ? "AIFF" : "AIFF-C";
    }
    if (demuxer == "au") {
        return "AU";
    }
    return "";
}

class FfmpegDecoder : public Decoder {
public:
    FfmpegDecoder(const SourceFile& source, const AVInputFormat& demuxer, const OutputSpec& spec)
        : input(source), outputRate(spec.sampleRate), packet(av_packet_alloc()), frame(av_frame_alloc()) {
        ioContext = ffmpeg::openStreamInput(input);
        formatContext.reset(avformat_alloc_context());
        if (ioContext == nullptr || formatContext == nullptr || packet == nullptr || frame == nullptr) {
            throw DecoderError("memoria esaurita");
        }
        formatContext->pb = ioContext.get();
        formatContext->flags |= AVFMT_FLAG_CUSTOM_IO;

        // A failed open frees the format context and clears the pointer.
        AVFormatContext* opening = formatContext.release();
        const int opened = avformat_open_input(&opening, fileName(source).c_str(), &demuxer, nullptr);
        formatContext.reset(opening);
        if (opened < 0) {
            throw DecoderError("FFmpeg non apre il file");
        }
        if (avformat_find_stream_info(formatContext.get(), nullptr) < 0) {
            throw DecoderError("FFmpeg non legge le tracce del file");
        }

        const AVCodec* decoder = nullptr;
        const int best = av_find_best_stream(formatContext.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (best < 0 || decoder == nullptr) {
            throw DecoderError(best == AVERROR_DECODER_NOT_FOUND ? "codec audio non incluso" : "nessuna traccia audio");
        }
        streamIndex = best;
        for (unsigned i = 0; i < formatContext->nb_streams; ++i) {
            formatContext->streams[i]->discard = static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        }
        const AVStream& stream = *formatContext->streams[streamIndex];

        codecContext.reset(avcodec_alloc_context3(decoder));
        if (codecContext == nullptr || avcodec_parameters_to_context(codecContext.get(), stream.codecpar) < 0) {
            throw DecoderError("memoria esaurita");
        }
        codecContext->pkt_timebase = stream.time_base;
        if (avcodec_open2(codecContext.get(), decoder, nullptr) < 0) {
            throw DecoderError("il decoder " + std::string(decoder->name) + " non parte");
        }
        streamRate = codecContext->sample_rate;
        if (streamRate < 1) {
            throw DecoderError("traccia audio senza frequenza");
        }
        timeBase = av_q2d(stream.time_base);
        if (stream.start_time != AV_NOPTS_VALUE) {
            startTime = static_cast<double>(stream.start_time) * timeBase;
        }
        resampler = std::make_unique<Resampler>(streamRate, outputRate);
        if (!setUpConverter(codecContext->sample_fmt, codecContext->ch_layout)) {
            throw DecoderError("conversione dei campioni impossibile");
        }

        trackInfo.backend = "ffmpeg";
        trackInfo.platform = "audio";
        trackInfo.format = ffmpeg::formatName(demuxer.name, *codecContext, source);
        trackInfo.player = std::string(decoder->long_name != nullptr ? decoder->long_name : decoder->name) + ", " +
                           std::to_string(streamRate) + " Hz";
        for (const AVDictionary* tags : {formatContext->metadata, stream.metadata}) {
            if (trackInfo.title.empty()) {
                trackInfo.title = metadata(tags, "title");
            }
            if (trackInfo.author.empty()) {
                trackInfo.author = metadata(tags, "artist");
            }
            if (trackInfo.author.empty()) {
                trackInfo.author = metadata(tags, "album_artist");
            }
        }
        if (formatContext->duration > 0) {
            trackInfo.duration = static_cast<double>(formatContext->duration) / AV_TIME_BASE;
        } else if (stream.duration > 0 && static_cast<double>(stream.duration) * timeBase > 0) {
            trackInfo.duration = static_cast<double>(stream.duration) * timeBase;
        }

        fillPending();
        if (pending.empty()) {
            throw DecoderError("FFmpeg non decodifica il file");
        }
    }

    FfmpegDecoder(const FfmpegDecoder&) = delete;
    FfmpegDecoder& operator=(const FfmpegDecoder&) = delete;

    const TrackInfo& info() const override { return trackInfo; }

    void selectSubsong(std::int32_t index) override {
        if (index != 0) {
            throw DecoderError("sottobrano " + std::to_string(static_cast<std::int64_t>(index) + 1) + " non valido");
        }
        seek(0.0);
    }

    std::uint64_t render(float* out, std::uint64_t frames) override {
        const std::uint64_t made =
            resampler->render(out, frames, [this](float* to, std::uint64_t count) { return pull(to, count); });
        outputFrames += made;
        return made;
    }

    bool canSeek() const override { return true; }

    void seek(double seconds) override {
        double target = std::max(seconds, 0.0);
        if (trackInfo.duration) {
            target = std::min(target, *trackInfo.duration);
        }
        const double from = std::max(target - kSeekRunIn, 0.0) + startTime;
        av_seek_frame(formatContext.get(), streamIndex, std::llround(from / timeBase), AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codecContext.get());

        pending.clear();
        pendingRead = 0;
        inputEnded = false;
        drained = false;
        seeking = true;
        seekTarget = target;
        resampler->reset();
        outputFrames = static_cast<std::uint64_t>(std::llround(outputRate * target));
        // The samples the old converter still held belong before the target.
        if (!setUpConverter(codecContext->sample_fmt, codecContext->ch_layout)) {
            drained = true; // nothing may go through a missing converter: the track ends here
            throw DecoderError("conversione dei campioni impossibile");
        }
    }

    double position() const override { return static_cast<double>(outputFrames) / outputRate; }

private:
    // Converts to interleaved stereo float at the stream's own rate; the resampler does the rate.
    bool setUpConverter(int format, const AVChannelLayout& layout) {
        converter = ffmpeg::stereoConverter(format, layout, streamRate);
        if (converter == nullptr) {
            return false;
        }
        converterFormat = format;
        converterChannels = layout.nb_channels;
        return true;
    }

    void fillPending() {
        pending.clear();
        pendingRead = 0;
        for (;;) {
            const int received = avcodec_receive_frame(codecContext.get(), frame.get());
            if (received == 0) {
                errorCount = 0;
                convertFrame();
                av_frame_unref(frame.get());
                if (!pending.empty()) {
                    return;
                }
                continue;
            }
            if (received == AVERROR_EOF) {
                break;
            }
            if (received != AVERROR(EAGAIN) && ++errorCount >= kMaxErrorsInARow) {
                break;
            }
            feed();
        }
        drained = true;
        convert(nullptr, 0, 0);
    }

    void feed() { ffmpeg::feedDecoder(*formatContext, *codecContext, *packet, streamIndex, inputEnded); }

    void convertFrame() {
        const int samples = frame->nb_samples;
        const std::int64_t stamp = frame->best_effort_timestamp;
        const bool stamped = stamp != AV_NOPTS_VALUE;
        if (!haveOrigin && stamped) {
            originOffset = static_cast<double>(stamp) * timeBase - startTime;
            haveOrigin = true;
        }
        std::uint64_t skip = 0;
        if (seeking) {
            if (stamped) {
                const double trackTime = static_cast<double>(stamp) * timeBase - originOffset;
                const double before = (startTime + seekTarget - trackTime) * streamRate;
                // Whole frames before the target go, however far before it they lie.
                skip = before >= samples ? static_cast<std::uint64_t>(std::max(samples, 0))
                       : before > 0      ? static_cast<std::uint64_t>(std::llround(before))
                                         : 0;
            }
            if (skip < static_cast<std::uint64_t>(std::max(samples, 0))) {
                seeking = false;
            }
        }
        // A stream that changes its sample format or channel count midway would otherwise be read
        // through planes it does not have.
        if (frame->format != converterFormat || frame->ch_layout.nb_channels != converterChannels) {
            if (!setUpConverter(frame->format, frame->ch_layout)) {
                return;
            }
        }
        convert(const_cast<const std::uint8_t**>(frame->extended_data), samples, skip);
    }

    void convert(const std::uint8_t** in, int count, std::uint64_t skip) {
        ffmpeg::appendStereo(converter.get(), in, count, skip, pending);
    }

    // The resampler's source: stream-rate frames, decoding more whenever pending is used up.
    std::uint64_t pull(float* out, std::uint64_t frames) {
        std::uint64_t delivered = 0;
        while (delivered < frames) {
            const std::uint64_t available = pending.size() / 2 - pendingRead;
            if (available == 0) {
                if (drained) {
                    break;
                }
                fillPending();
                if (pending.empty()) {
                    break;
                }
                continue;
            }
            const std::uint64_t count = std::min(available, frames - delivered);
            std::copy_n(pending.data() + 2 * pendingRead, 2 * count, out + 2 * delivered);
            pendingRead += count;
            delivered += count;
        }
        return delivered;
    }

    SourceStream input; // FFmpeg reads it for the decoder's whole life
    std::int32_t outputRate;
    ffmpeg::IoContext ioContext;
    ffmpeg::FormatContext formatContext;
    ffmpeg::CodecContext codecContext;
    ffmpeg::Converter converter;
    int converterFormat = AV_SAMPLE_FMT_NONE;
    int converterChannels = 0;
    ffmpeg::Packet packet;
    ffmpeg::Frame frame;
    std::int32_t streamIndex = -1;
    std::int32_t streamRate = 0;
    double timeBase = 0;
    double startTime = 0;
    double originOffset = 0;
    bool haveOrigin = false;
    std::int32_t errorCount = 0;
    std::vector<float> pending;
    std::uint64_t pendingRead = 0;
    bool inputEnded = false;
    bool drained = false;
    double seekTarget = 0;
    bool seeking = false;
    std::unique_ptr<Resampler> resampler;
    std::uint64_t outputFrames = 0;
    TrackInfo trackInfo;
};

} // namespace

namespace ffmpeg {

std::string formatName(std::string_view demuxer, const AVCodecContext& codec, const SourceFile& source) {
    const std::u8string suffix = source.path.extension().u8string();
    const std::string extension = asciiLower(std::string(suffix.begin(), suffix.end()));
    const std::string container = containerName(demuxer, codec.codec_id, extension);

    const auto known = std::find_if(std::begin(kCodecNames), std::end(kCodecNames),
                                    [&](const CodecName& entry) { return entry.codec == codec.codec_id; });
    const bool inTable = known != std::end(kCodecNames);
    if (inTable && known->whole) {
        return known->name;
    }
    if (!inTable && !container.empty()) {
        return container;
    }
    const std::string name = inTable ? known->name : avcodec_get_name(codec.codec_id);
    if (demuxer == "aac") {
        return name + " (ADTS)";
    }
    if (container.empty() || container == "AIFF" || container == "AIFF-C") {
        return name;
    }
    return name + " (" + container + ")";
}

} // namespace ffmpeg

std::string_view FfmpegDecoderFactory::name() const {
    return "ffmpeg";
}

std::string_view FfmpegDecoderFactory::description() const {
    return "FFmpeg: file audio (M4A, ALAC, Opus, AIFF, WMA, Monkey's Audio, WavPack, Musepack, ...)";
}

std::int32_t FfmpegDecoderFactory::probe(const SourceFile& source) {
    if (!mayBeAccepted(source)) {
        return 0;
    }
    // Without FFmpeg the signature alone claims the file, so that opening it says why it cannot play.
    return !ffmpeg::loadLibrary() || ffmpeg::probeContainer(source) != nullptr ? 45 : 0;
}

std::unique_ptr<Decoder> FfmpegDecoderFactory::open(const SourceFile& source, const OutputSpec& spec) {
    ffmpeg::requireLibrary();
    const AVInputFormat* demuxer = mayBeAccepted(source) ? ffmpeg::probeContainer(source) : nullptr;
    if (demuxer == nullptr) {
        throw DecoderError("non è un file audio di FFmpeg");
    }
    return std::make_unique<FfmpegDecoder>(source, *demuxer, spec);
}

} // namespace qz
