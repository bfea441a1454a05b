#pragma once

#include "core/Decoder.h"

struct AVCodecContext;
struct AVInputFormat;

namespace qz {

// Ordinary compressed audio through FFmpeg, read from memory (from the file itself when it is too
// large to be read before the probe), for the containers FFmpeg names on a
// fixed list (never WAV or MP3: the first backend plays those). FFmpeg itself is opened by the first
// probe whose signatures let a file through (FfmpegLibrary); nothing else is shared between calls.
class FfmpegDecoderFactory : public DecoderFactory {
public:
    std::string_view name() const override;
    std::string_view description() const override;
    std::int32_t probe(const SourceFile& source) override;
    std::unique_ptr<Decoder> open(const SourceFile& source, const OutputSpec& spec) override;
    bool streamsFromFile() const override { return true; }
};

namespace ffmpeg {

// The short display name of a stream: the codec and, where it helps, the container ("AAC (M4A)",
// "WMA Lossless", "AIFF-C"). Pure: reads the demuxer's name, the codec id and the path's extension.
std::string formatName(std::string_view demuxer, const AVCodecContext& codec, const SourceFile& source);

// FFmpeg's own probe of the first 256 KiB: the accepted demuxer it names with a score of 50 or more,
// or none. The backend asks it only for files that mayBeAccepted lets through. Any thread.
const AVInputFormat* probeContainer(const SourceFile& source);

} // namespace ffmpeg
} // namespace qz
