#pragma once

#include "core/Decoder.h"

namespace qz {

// ZX Spectrum music on our own AY core: tracker modules played by our own players for each
// tracker's format, and AY register streams. Each open reads and plays its module alone, so
// decoders share nothing. Stateless.
class ZxtuneDecoderFactory : public DecoderFactory {
public:
    std::string_view name() const override;
    std::string_view description() const override;
    std::int32_t probe(const SourceFile& source) override;
    std::unique_ptr<Decoder> open(const SourceFile& source, const OutputSpec& spec) override;
};

} // namespace qz
