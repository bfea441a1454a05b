#pragma once

#include "core/Decoder.h"

namespace qz {

// Commodore 64 PSID and RSID tunes through libsidplayfp with reSIDfp, rendered straight at the
// output rate. Stateless.
class SidDecoderFactory : public DecoderFactory {
public:
    std::string_view name() const override;
    std::string_view description() const override;
    std::int32_t probe(const SourceFile& source) override;
    std::unique_ptr<Decoder> open(const SourceFile& source, const OutputSpec& spec) override;
};

} // namespace qz
