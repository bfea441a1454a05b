#pragma once

#include "core/Decoder.h"

namespace qz {

// S98 register logs of Japanese home computers, replayed on our own chip cores: every logged device
// with a chip renders at its own rate through a resampler of its own, and the chips are mixed.
// Stateless.
class S98DecoderFactory : public DecoderFactory {
public:
    std::string_view name() const override;
    std::string_view description() const override;
    std::int32_t probe(const SourceFile& source) override;
    std::unique_ptr<Decoder> open(const SourceFile& source, const OutputSpec& spec) override;
};

} // namespace qz
