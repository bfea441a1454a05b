#pragma once

#include "core/Decoder.h"

namespace qz {

// Ordinary audio files: RIFF and RF64 WAVE, FLAC, MPEG audio layers I to III and Ogg Vorbis,
// recognised by our own content tests and decoded by libsndfile from a copy of the bytes in memory,
// or from the file itself when it is too large to be read before the probe.
// The id keeps the name stored in libraries and settings. Stateless: probe and open may run on any
// thread at the same time.
class MiniaudioDecoderFactory : public DecoderFactory {
public:
    std::string_view name() const override { return "miniaudio"; }
    std::string_view description() const override { return "libsndfile: file audio (MP3, FLAC, WAV, Ogg Vorbis)"; }
    // 90 for a recognised encoding, else 0.
    std::int32_t probe(const SourceFile& source) override;
    std::unique_ptr<Decoder> open(const SourceFile& source, const OutputSpec& spec) override;
    bool streamsFromFile() const override { return true; }
};

} // namespace qz
