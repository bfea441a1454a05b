#include "decoders/rip/VgmstreamDecoder.h"

#include "core/Resampler.h"
#include "core/Text.h"
#include "decoders/rip/CompanionFiles.h"
#include "decoders/rip/FfmpegIo.h"
#include "decoders/rip/FfmpegLibrary.h"
#include "decoders/rip/StreamHeaders.h"

#include <algorithm>
#include <cmath>
#include <list>

namespace qz {
namespace {

constexpr std::int32_t kScore = 40;
constexpr std::uint64_t kLoopCount = 2;
constexpr double kFadeSeconds = 10.0;
constexpr std::int32_t kMaxErrorsInARow = 100;
// Start decoding this long before a target, so that decoders which carry state from one frame to
// the next have settled when it comes.
constexpr double kSeekRunIn = 0.2;

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

bool mentions(std::string_view text, std::string_view lowerCasePart) {
    return asciiLower(text).find(lowerCasePart) != std::string::npos;
}

std::string platformOf(std::string_view codec, std::string_view container) {
    if (mentions(codec, "playstation") || mentions(codec, "hevag") || mentions(container, "ps2") ||
        mentions(container, "psx")) {
        return "playstation";
    }
    return mentions(codec, "aica") ? "dreamcast" : "audio";
}

struct ParametersDeleter {
    void operator()(AVCodecParameters* parameters) const { avcodec_parameters_free(&parameters); }
};

// An audio stream as FFmpeg described it after reading the container's start, which a container
// opened again for a restart does not repeat.
struct AudioStream {
    int index = -1;
    std::unique_ptr<AVCodecParameters, ParametersDeleter> parameters;
    AVRational timeBase{};
    std::int64_t start = 0;
    std::int64_t duration = 0;
    std::string title;
};

// A file FFmpeg opened beside the song, and the memory it reads it from.
struct Companion {
    SharedBytes bytes;
    ffmpeg::MemoryInput input;
    ffmpeg::IoContext context;
};

class VgmstreamDecoder : public Decoder {
public:
    VgmstreamDecoder(const SourceFile& source, const AVInputFormat& format,
                     std::optional<vgmstream::StreamHeader> streamHeader, const OutputSpec& spec)
        : bytes(std::make_shared<const std::vector<std::uint8_t>>(source.data)), input{bytes.get()},
          companions(source.path, bytes), demuxer(format), url(utf8(source.path)), stem(utf8(source.path.stem())),
          header(streamHeader), outputRate(spec.sampleRate), packet(av_packet_alloc()), frame(av_frame_alloc()) {
        if (packet == nullptr || frame == nullptr) {
            throw DecoderError("memoria esaurita");
        }
        openContainer();
        if (avformat_find_stream_info(formatContext.get(), nullptr) < 0) {
            throw DecoderError("FFmpeg non legge le tracce del file");
        }
        for (unsigned i = 0; i < formatContext->nb_streams; ++i) {
            const AVStream& stream = *formatContext->streams[i];
            if (stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
                continue;
            }
            AudioStream& audio = audioStreams.emplace_back();
            audio.index = static_cast<int>(i);
            audio.parameters.reset(avcodec_parameters_alloc());
            if (audio.parameters == nullptr || avcodec_parameters_copy(audio.parameters.get(), stream.codecpar) < 0) {
                throw DecoderError("memoria esaurita");
            }
            audio.timeBase = stream.time_base;
            audio.start = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
            const AVDictionaryEntry* title = av_dict_get(stream.metadata, "title", nullptr, 0);
            audio.title = title != nullptr && title->value != nullptr ? textToUtf8(title->value) : "";
        }
        // FFmpeg may work a length out from the bit rate and the file's size: right for a file of
        // one stream, a guess for a bank of several.
        if (formatContext->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE || audioStreams.size() == 1) {
            containerDuration = formatContext->duration;
            for (AudioStream& audio : audioStreams) {
                audio.duration = formatContext->streams[audio.index]->duration;
            }
        }
        if (audioStreams.empty()) {
            throw DecoderError("nessuna traccia audio");
        }
        start(0);
    }

    VgmstreamDecoder(const VgmstreamDecoder&) = delete;
    VgmstreamDecoder& operator=(const VgmstreamDecoder&) = delete;

    const TrackInfo& info() const override { return trackInfo; }

    void selectSubsong(std::int32_t index) override {
        if (index < 0 || static_cast<std::size_t>(index) >= audioStreams.size()) {
            throw DecoderError("sottobrano " + std::to_string(static_cast<std::int64_t>(index) + 1) + " non valido");
        }
        try {
            start(index);
            broken = false;
        } catch (...) {
            broken = true; // half set up for the new stream: nothing more is played
            throw;
        }
    }

    std::uint64_t render(float* out, std::uint64_t frames) override {
        if (broken) {
            return 0;
        }
        const std::uint64_t made =
            resampler->render(out, frames, [this](float* to, std::uint64_t count) { return pull(to, count); });
        outputFrames += made;
        return made;
    }

    bool canSeek() const override { return true; }

    void seek(double seconds) override {
        if (broken) {
            return;
        }
        const double target = std::min(std::max(seconds, 0.0), trackInfo.duration.value_or(0.0));
        played = static_cast<std::uint64_t>(std::llround(target * nativeRate));
        if (playLength) {
            played = std::min(played, *playLength);
        }
        reposition(sourceSampleAt(played));
        resampler->reset();
        outputFrames = static_cast<std::uint64_t>(std::llround(outputRate * target));
    }

    double position() const override { return static_cast<double>(outputFrames) / outputRate; }

private:
    void openContainer() {
        formatContext.reset();
        ioContext = ffmpeg::openMemoryInput(input);
        input.position = 0;
        formatContext.reset(avformat_alloc_context());
        if (ioContext == nullptr || formatContext == nullptr) {
            throw DecoderError("memoria esaurita");
        }
        formatContext->pb = ioContext.get();
        formatContext->flags |= AVFMT_FLAG_CUSTOM_IO;
        // FFmpeg calls some game demuxers experimental because few files were tried, not because
        // they are unsafe.
        formatContext->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        formatContext->opaque = this;
        formatContext->io_open = openCompanion;
        formatContext->io_close2 = closeCompanion;
        // A failed open frees the format context and clears the pointer.
        AVFormatContext* opening = formatContext.release();
        const int result = avformat_open_input(&opening, url.c_str(), &demuxer, nullptr);
        formatContext.reset(opening);
        if (result < 0) {
            throw DecoderError("FFmpeg non apre il file");
        }
    }

    static int openCompanion(AVFormatContext* context, AVIOContext** pb, const char* name, int flags, AVDictionary**) {
        auto& self = *static_cast<VgmstreamDecoder*>(context->opaque);
        SharedBytes found = (flags & AVIO_FLAG_WRITE) == 0 ? self.companions.open(name) : nullptr;
        if (found == nullptr) {
            return AVERROR(ENOENT);
        }
        Companion& opened = self.opened.emplace_back(Companion{std::move(found), {}, nullptr});
        opened.input.bytes = opened.bytes.get();
        opened.context = ffmpeg::openMemoryInput(opened.input);
        if (opened.context == nullptr) {
            self.opened.pop_back();
            return AVERROR(ENOMEM);
        }
        *pb = opened.context.get();
        return 0;
    }

    static int closeCompanion(AVFormatContext* context, AVIOContext* pb) {
        auto& self = *static_cast<VgmstreamDecoder*>(context->opaque);
        self.opened.remove_if([pb](const Companion& opened) { return opened.context.get() == pb; });
        return 0;
    }

    // Sets the decoder up for audio stream `index`, at its start.
    void start(std::int32_t index) {
        const AudioStream& stream = audioStreams.at(static_cast<std::size_t>(index));
        streamIndex = stream.index;
        const AVCodec* decoder = avcodec_find_decoder(stream.parameters->codec_id);
        if (decoder == nullptr) {
            throw DecoderError("codec audio non incluso");
        }
        codecContext.reset(avcodec_alloc_context3(decoder));
        if (codecContext == nullptr || avcodec_parameters_to_context(codecContext.get(), stream.parameters.get()) < 0) {
            throw DecoderError("memoria esaurita");
        }
        codecContext->pkt_timebase = stream.timeBase;
        if (avcodec_open2(codecContext.get(), decoder, nullptr) < 0) {
            throw DecoderError("il decoder " + std::string(decoder->name) + " non parte");
        }
        vgmstream::checkRateAndChannels(codecContext->sample_rate, codecContext->ch_layout.nb_channels);
        nativeRate = codecContext->sample_rate;
        timeBase = av_q2d(stream.timeBase);
        streamStart = stream.start;
        converter.reset();
        resampler = std::make_unique<Resampler>(nativeRate, outputRate);

        loop.reset();
        playLength.reset();
        fadeLength = static_cast<std::uint64_t>(std::llround(kFadeSeconds * nativeRate));
        if (header) {
            loop = header->loop;
            playLength = loop ? loop->end + (kLoopCount - 1) * (loop->end - loop->start) + fadeLength : header->samples;
        }

        const std::string codec = decoder->long_name != nullptr ? decoder->long_name : decoder->name;
        const std::string container = demuxer.long_name != nullptr ? demuxer.long_name : demuxer.name;
        trackInfo = TrackInfo{};
        trackInfo.backend = "vgmstream";
        trackInfo.format = container;
        trackInfo.player = codec + " (FFmpeg), " + std::to_string(nativeRate) + " Hz";
        trackInfo.platform = platformOf(codec, container);
        trackInfo.title = audioStreams.size() > 1 && !stream.title.empty() ? stream.title : stem;
        trackInfo.subsongCount = static_cast<std::int32_t>(audioStreams.size());
        trackInfo.currentSubsong = index;
        if (playLength) {
            trackInfo.duration = static_cast<double>(*playLength) / nativeRate;
        } else if (stream.duration > 0) {
            trackInfo.duration = static_cast<double>(stream.duration) * timeBase;
        } else if (containerDuration > 0) {
            trackInfo.duration = static_cast<double>(containerDuration) / AV_TIME_BASE;
        }

        played = 0;
        outputFrames = 0;
        restartAt(0);
        fillPending();
        if (pending.empty()) {
            throw DecoderError("FFmpeg non decodifica il file");
        }
    }

    // The sample of the stream heard `played` samples into the track.
    std::uint64_t sourceSampleAt(std::uint64_t at) const {
        if (!loop || at < loop->end) {
            return at;
        }
        return loop->start + (at - loop->start) % (loop->end - loop->start);
    }

    // Makes `target` the next sample of the stream delivered: FFmpeg seeks a little before it when
    // it can, otherwise the container is read again from its start.
    void reposition(std::uint64_t target) {
        const double from = static_cast<double>(target) / nativeRate - kSeekRunIn;
        if (from > 0 && av_seek_frame(formatContext.get(), streamIndex, streamStart + std::llround(from / timeBase),
                                      AVSEEK_FLAG_BACKWARD) >= 0) {
            avcodec_flush_buffers(codecContext.get());
            resetDecoding(target);
            frameStart.reset(); // learnt from the first frame's time
        } else {
            restartAt(target);
        }
    }

    void restartAt(std::uint64_t target) {
        openContainer();
        for (unsigned i = 0; i < formatContext->nb_streams; ++i) {
            formatContext->streams[i]->discard = static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        }
        avcodec_flush_buffers(codecContext.get());
        resetDecoding(target);
        frameStart = 0;
    }

    void resetDecoding(std::uint64_t target) {
        pending.clear();
        pendingRead = 0;
        inputEnded = false;
        drained = false;
        errorCount = 0;
        sourcePosition = target;
        skipTo = target;
    }

    void fillPending() {
        pending.clear();
        pendingRead = 0;
        while (pending.empty()) {
            const int received = avcodec_receive_frame(codecContext.get(), frame.get());
            if (received == 0) {
                errorCount = 0;
                takeFrame();
                av_frame_unref(frame.get());
                continue;
            }
            if (received == AVERROR_EOF) {
                break;
            }
            if (received != AVERROR(EAGAIN) && ++errorCount >= kMaxErrorsInARow) {
                break;
            }
            ffmpeg::feedDecoder(*formatContext, *codecContext, *packet, streamIndex, inputEnded);
        }
        drained = pending.empty();
    }

    void takeFrame() {
        const std::uint64_t count = static_cast<std::uint64_t>(std::max(frame->nb_samples, 0));
        if (!frameStart) {
            // After FFmpeg's seek the frame's time says where it begins; one without a time, or
            // one past the target, means the seek cannot be trusted.
            const std::int64_t stamp = frame->best_effort_timestamp;
            const double at = static_cast<double>(stamp - streamStart) * timeBase * nativeRate;
            if (stamp == AV_NOPTS_VALUE || at < 0 || std::llround(at) > static_cast<std::int64_t>(skipTo)) {
                restartAt(skipTo);
                return;
            }
            frameStart = static_cast<std::uint64_t>(std::llround(at));
        }
        const std::uint64_t begin = *frameStart;
        *frameStart += count;
        if (begin + count <= skipTo) {
            return;
        }
        convert(skipTo > begin ? skipTo - begin : 0);
    }

    // Appends the frame to pending as stereo float, dropping its first `skip` samples.
    void convert(std::uint64_t skip) {
        if (converter == nullptr || frame->format != converterFormat ||
            frame->ch_layout.nb_channels != converterChannels) {
            converter = ffmpeg::stereoConverter(frame->format, frame->ch_layout, nativeRate);
            if (converter == nullptr) {
                throw DecoderError("conversione dei campioni impossibile");
            }
            converterFormat = frame->format;
            converterChannels = frame->ch_layout.nb_channels;
        }
        ffmpeg::appendStereo(converter.get(), const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples,
                             skip, pending);
    }

    // Up to `frames` samples of the stream from sourcePosition on.
    std::uint64_t readSource(float* out, std::uint64_t frames) {
        std::uint64_t delivered = 0;
        while (delivered < frames) {
            const std::uint64_t available = pending.size() / 2 - pendingRead;
            if (available == 0) {
                if (drained) {
                    break;
                }
                fillPending();
                continue;
            }
            const std::uint64_t count = std::min(available, frames - delivered);
            std::copy_n(pending.data() + 2 * pendingRead, 2 * count, out + 2 * delivered);
            pendingRead += count;
            delivered += count;
        }
        sourcePosition += delivered;
        return delivered;
    }

    // The resampler's source: the track at the stream's rate, looping and fading as it goes.
    std::uint64_t pull(float* out, std::uint64_t frames) {
        std::uint64_t produced = 0;
        while (produced < frames) {
            std::uint64_t room = frames - produced;
            if (playLength) {
                if (played >= *playLength) {
                    break;
                }
                room = std::min(room, *playLength - played);
            }
            if (loop) {
                if (sourcePosition >= loop->end) {
                    reposition(loop->start);
                }
                room = std::min(room, loop->end - sourcePosition);
            }
            const std::uint64_t got = readSource(out + 2 * produced, room);
            if (got == 0) {
                break;
            }
            fade(out + 2 * produced, got);
            played += got;
            produced += got;
        }
        return produced;
    }

    // After the loops the track keeps looping while it fades out linearly.
    void fade(float* samples, std::uint64_t frames) const {
        if (!loop) {
            return;
        }
        const std::uint64_t fadeStart = *playLength - fadeLength;
        for (std::uint64_t i = 0; i < frames; ++i) {
            if (played + i >= fadeStart) {
                const double gain = 1.0 - static_cast<double>(played + i - fadeStart) / static_cast<double>(fadeLength);
                samples[2 * i] *= static_cast<float>(gain);
                samples[2 * i + 1] *= static_cast<float>(gain);
            }
        }
    }

    SharedBytes bytes;
    ffmpeg::MemoryInput input;
    CompanionFiles companions;
    std::list<Companion> opened;
    const AVInputFormat& demuxer;
    std::string url;
    std::string stem;
    std::optional<vgmstream::StreamHeader> header;
    std::int32_t outputRate;
    ffmpeg::IoContext ioContext;
    ffmpeg::FormatContext formatContext;
    ffmpeg::CodecContext codecContext;
    ffmpeg::Converter converter;
    int converterFormat = AV_SAMPLE_FMT_NONE;
    int converterChannels = 0;
    ffmpeg::Packet packet;
    ffmpeg::Frame frame;
    std::vector<AudioStream> audioStreams;
    std::int64_t containerDuration = 0;
    int streamIndex = -1;
    std::int32_t nativeRate = 0;
    double timeBase = 0;
    std::int64_t streamStart = 0;
    std::optional<vgmstream::Loop> loop;
    std::optional<std::uint64_t> playLength; // samples of the whole track, loops and fade included
    std::uint64_t fadeLength = 0;
    std::uint64_t played = 0;                // samples of the track delivered since its start
    std::uint64_t sourcePosition = 0;        // the stream's sample that comes next
    std::uint64_t skipTo = 0;                // decoded samples before this one are dropped
    std::optional<std::uint64_t> frameStart; // the stream's sample that the next decoded frame begins with
    std::vector<float> pending;
    std::uint64_t pendingRead = 0;
    bool inputEnded = false;
    bool drained = false;
    bool broken = false;
    std::int32_t errorCount = 0;
    std::unique_ptr<Resampler> resampler;
    std::uint64_t outputFrames = 0;
    TrackInfo trackInfo;
};

std::string extensionOf(const std::filesystem::path& path) {
    const std::string extension = asciiLower(utf8(path.extension()));
    return extension.empty() ? extension : extension.substr(1);
}

} // namespace

std::string_view VgmstreamDecoderFactory::name() const {
    return "vgmstream";
}

std::string_view VgmstreamDecoderFactory::description() const {
    return "FFmpeg: l'audio in streaming dei giochi, con i loop (ADX, HCA, BRSTM, BFSTM, BCSTM, AST, GENH, ADS, VAG, "
           "MSF, XVAG, FSB, SCD, ...)";
}

std::int32_t VgmstreamDecoderFactory::probe(const SourceFile& source) {
    return vgmstream::recognise(source.data, extensionOf(source.path)).empty() ? 0 : kScore;
}

std::unique_ptr<Decoder> VgmstreamDecoderFactory::open(const SourceFile& source, const OutputSpec& spec) {
    ffmpeg::requireLibrary();
    const std::string demuxer(vgmstream::recognise(source.data, extensionOf(source.path)));
    const AVInputFormat* format = demuxer.empty() ? nullptr : av_find_input_format(demuxer.c_str());
    if (format == nullptr) {
        throw DecoderError("vgmstream non riconosce il file");
    }
    return std::make_unique<VgmstreamDecoder>(source, *format, vgmstream::readHeader(demuxer, source.data), spec);
}

} // namespace qz
