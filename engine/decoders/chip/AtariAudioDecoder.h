#pragma once

#include "core/Decoder.h"

namespace qz {

// Atari ST music: SNDH programs on our own emulated ST (68000, YM2149, MFP timers, STE DMA sound),
// and YM register dumps (YM2! to YM6!, also LHA-packed) on our own YM2149 core, with the YM files'
// digitised drums and timer effects. Rendered straight at the output rate. Stateless.
class AtariAudioDecoderFactory : public DecoderFactory {
public:
    std::string_view name() const override;
    std::string_view description() const override;
    std::int32_t probe(const SourceFile& source) override;
    std::unique_ptr<Decoder> open(const SourceFile& source, const OutputSpec& spec) override;
};

} // namespace qz
