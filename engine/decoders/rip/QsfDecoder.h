#pragma once

#include "core/Decoder.h"

namespace qz {

// Capcom QSound rips (QSF, MiniQSF): the sound Z80 on z80ex with QSound voices of our own, one board
// per decoder. Stateless.
class QsfDecoderFactory : public DecoderFactory {
public:
    std::string_view name() const override;
    std::string_view description() const override;
    std::int32_t probe(const SourceFile& source) override;
    std::unique_ptr<Decoder> open(const SourceFile& source, const OutputSpec& spec) override;
};

} // namespace qz
