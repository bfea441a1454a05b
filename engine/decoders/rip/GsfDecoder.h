#pragma once

#include "core/Decoder.h"

namespace qz {

// Game Boy Advance sound programs (GSF, MiniGSF) on mGBA, one emulated machine per decoder,
// rendered straight at the output rate. Stateless.
class GsfDecoderFactory : public DecoderFactory {
public:
    std::string_view name() const override;
    std::string_view description() const override;
    std::int32_t probe(const SourceFile& source) override;
    std::unique_ptr<Decoder> open(const SourceFile& source, const OutputSpec& spec) override;
};

} // namespace qz
