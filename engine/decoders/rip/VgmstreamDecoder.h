#pragma once

#include "core/Decoder.h"

namespace qz {

// Streamed game audio (ADX, AST, BRSTM, BFSTM, HCA, GENH and more) through FFmpeg's demuxers and
// decoders, read from memory. A container whose header carries a loop plays the loop twice and
// then fades out over ten seconds; every audio stream of a container is a subsong. The probe looks
// only at the file name's extension and the first bytes. No shared state.
class VgmstreamDecoderFactory : public DecoderFactory {
public:
    std::string_view name() const override;
    std::string_view description() const override;
    std::int32_t probe(const SourceFile& source) override;
    std::unique_ptr<Decoder> open(const SourceFile& source, const OutputSpec& spec) override;
};

} // namespace qz
