#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <cstdint>
#include <memory>
#include <vector>

namespace qz {
class SourceStream;
}

// What the two FFmpeg backends share: FFmpeg reading a file from memory or from the file itself,
// owners for FFmpeg's objects, and the conversion of decoded frames to interleaved stereo float.
// Nothing here keeps state between calls; any thread.
namespace qz::ffmpeg {

// The opaque state of the memory I/O: the bytes stay owned by the decoder.
struct MemoryInput {
    const std::vector<std::uint8_t>* bytes;
    std::uint64_t position = 0;
};

struct IoContextDeleter {
    void operator()(AVIOContext* context) const;
};

struct FormatContextDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};

struct ConverterDeleter {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

using IoContext = std::unique_ptr<AVIOContext, IoContextDeleter>;
using FormatContext = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using Converter = std::unique_ptr<SwrContext, ConverterDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;

// A read-only, seekable I/O context over the input's bytes with a 64 KiB buffer; null when memory
// runs out. The input must outlive the context.
IoContext openMemoryInput(MemoryInput& input);
// The same over a source that may be read from its file as needed.
IoContext openStreamInput(SourceStream& input);

// A converter from the given sample format and layout to interleaved stereo float at the same
// rate: more channels are mixed down, and a mono stream plays at full level on both sides. Null
// when libswresample refuses the set-up.
Converter stereoConverter(int format, const AVChannelLayout& layout, int rate);

// Converts `count` input samples (none: flushes the converter) and appends them to `out` as stereo
// frames, leaving out the first `skip` of them.
void appendStereo(SwrContext* converter, const std::uint8_t** in, int count, std::uint64_t skip,
                  std::vector<float>& out);

// Sends the decoder the container's next packet of `stream`; once the container has none left,
// `inputEnded` is set and an empty packet asks the decoder to drain.
void feedDecoder(AVFormatContext& container, AVCodecContext& decoder, AVPacket& packet, int stream, bool& inputEnded);

} // namespace qz::ffmpeg
