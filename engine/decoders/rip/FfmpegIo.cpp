#include "decoders/rip/FfmpegIo.h"

#include "core/SourceStream.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstdio>

namespace qz::ffmpeg {
namespace {

constexpr int kIoBufferSize = 65536;

struct AvFree {
    void operator()(std::uint8_t* data) const { av_free(data); }
};

// Both inputs as FFmpeg's callbacks see them.
std::uint64_t sizeOf(const MemoryInput& input) {
    return input.bytes->size();
}
std::uint64_t positionOf(const MemoryInput& input) {
    return input.position;
}
bool moveTo(MemoryInput& input, std::uint64_t target) {
    if (target > input.bytes->size()) {
        return false;
    }
    input.position = target;
    return true;
}
std::uint64_t readFrom(MemoryInput& input, std::uint8_t* buffer, std::uint64_t size) {
    const std::uint64_t count = std::min(input.bytes->size() - input.position, size);
    std::copy_n(input.bytes->data() + input.position, count, buffer);
    input.position += count;
    return count;
}

std::uint64_t sizeOf(const SourceStream& input) {
    return input.size();
}
std::uint64_t positionOf(const SourceStream& input) {
    return input.position();
}
bool moveTo(SourceStream& input, std::uint64_t target) {
    return input.seek(target);
}
std::uint64_t readFrom(SourceStream& input, std::uint8_t* buffer, std::uint64_t size) {
    return input.read(buffer, size);
}

template <typename Input> int readInput(void* opaque, std::uint8_t* buffer, int size) {
    const std::uint64_t count =
        readFrom(*static_cast<Input*>(opaque), buffer, static_cast<std::uint64_t>(std::max(size, 0)));
    return count == 0 ? AVERROR_EOF : static_cast<int>(count);
}

template <typename Input> std::int64_t seekInput(void* opaque, std::int64_t offset, int whence) {
    Input& input = *static_cast<Input*>(opaque);
    const std::uint64_t size = sizeOf(input);
    if ((whence & AVSEEK_SIZE) != 0) {
        return static_cast<std::int64_t>(size);
    }
    whence &= ~AVSEEK_FORCE;
    // Unsigned on purpose: a result before the start wraps round and is refused like one past the end.
    std::uint64_t target = static_cast<std::uint64_t>(offset);
    if (whence == SEEK_CUR) {
        target += positionOf(input);
    } else if (whence == SEEK_END) {
        target += size;
    }
    return moveTo(input, target) ? static_cast<std::int64_t>(target) : -1;
}

template <typename Input> IoContext openInput(Input& input) {
    std::unique_ptr<std::uint8_t, AvFree> buffer(static_cast<std::uint8_t*>(av_malloc(kIoBufferSize)));
    if (buffer == nullptr) {
        return nullptr;
    }
    IoContext context(
        avio_alloc_context(buffer.get(), kIoBufferSize, 0, &input, readInput<Input>, nullptr, seekInput<Input>));
    if (context != nullptr) {
        buffer.release();
    }
    return context;
}

} // namespace

void IoContextDeleter::operator()(AVIOContext* context) const {
    // FFmpeg may have swapped the buffer it was given for one of its own.
    av_freep(&context->buffer);
    avio_context_free(&context);
}

IoContext openMemoryInput(MemoryInput& input) {
    return openInput(input);
}

IoContext openStreamInput(SourceStream& input) {
    return openInput(input);
}

Converter stereoConverter(int format, const AVChannelLayout& layout, int rate) {
    AVChannelLayout in{};
    if (layout.order != AV_CHANNEL_ORDER_UNSPEC) {
        if (av_channel_layout_copy(&in, &layout) < 0) {
            return nullptr;
        }
    } else {
        av_channel_layout_default(&in, layout.nb_channels);
    }
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* made = nullptr;
    const int allocated = swr_alloc_set_opts2(&made, &stereo, AV_SAMPLE_FMT_FLT, rate, &in,
                                              static_cast<AVSampleFormat>(format), rate, 0, nullptr);
    Converter converter(made);
    const int channels = in.nb_channels;
    av_channel_layout_uninit(&in);
    // This libswresample mixes a lone centre 3 dB down whatever its centre mix level, so the
    // matrix is given outright.
    constexpr double kMonoToStereo[] = {1.0, 1.0};
    const bool mixed = allocated >= 0 && (channels != 1 || swr_set_matrix(made, kMonoToStereo, 1) >= 0);
    if (!mixed || swr_init(made) < 0) {
        return nullptr;
    }
    return converter;
}

void appendStereo(SwrContext* converter, const std::uint8_t** in, int count, std::uint64_t skip,
                  std::vector<float>& out) {
    if (converter == nullptr) {
        return;
    }
    const int room = swr_get_out_samples(converter, count);
    if (room <= 0) {
        return;
    }
    const std::size_t start = out.size();
    out.resize(start + 2 * static_cast<std::size_t>(room));
    auto* to = reinterpret_cast<std::uint8_t*>(out.data() + start);
    const int converted = std::max(swr_convert(converter, &to, room, in, count), 0);
    out.resize(start + 2 * static_cast<std::size_t>(converted));
    const std::size_t dropped = std::min<std::uint64_t>(skip, static_cast<std::uint64_t>(converted));
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(start),
              out.begin() + static_cast<std::ptrdiff_t>(start + 2 * dropped));
}

void feedDecoder(AVFormatContext& container, AVCodecContext& decoder, AVPacket& packet, int stream, bool& inputEnded) {
    if (!inputEnded) {
        while (av_read_frame(&container, &packet) >= 0) {
            const bool ours = packet.stream_index == stream;
            if (ours) {
                avcodec_send_packet(&decoder, &packet);
            }
            av_packet_unref(&packet);
            if (ours) {
                return;
            }
        }
        inputEnded = true;
    }
    avcodec_send_packet(&decoder, nullptr);
}

} // namespace qz::ffmpeg
