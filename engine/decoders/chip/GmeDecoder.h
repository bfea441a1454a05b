#pragma once

#include "core/Decoder.h"

namespace qz {

// Console chip music through game-music-emu, rendered straight at the output rate. Stateless.
class GmeDecoderFactory : public DecoderFactory {
public:
    std::string_view name() const override;
    std::string_view description() const override;
    std::int32_t probe(const SourceFile& source) override;
    std::unique_ptr<Decoder> open(const SourceFile& source, const OutputSpec& spec) override;
};

} // namespace qz
