#pragma once

#include "core/Decoder.h"

namespace qz {

// Sharp X68000 MDX songs with their PDX sample banks, on our own MDX driver over the YM2151 and
// MSM6258 cores. Stateless.
class MdxDecoderFactory : public DecoderFactory {
public:
    std::string_view name() const override;
    std::string_view description() const override;
    std::int32_t probe(const SourceFile& source) override;
    std::unique_ptr<Decoder> open(const SourceFile& source, const OutputSpec& spec) override;
};

} // namespace qz
