#pragma once

#include "core/Decoder.h"

namespace qz {

// AdLib music of DOS games through AdPlug's players on the Nuked OPL3 emulator, at the output rate.
// Every OPL channel a tune uses can be muted. Stateless: AdPlug's player list is only read.
class AdplugDecoderFactory : public DecoderFactory {
public:
    std::string_view name() const override;
    std::string_view description() const override;
    // Loads the whole tune: 85 for the two formats another backend may also claim, 60 for the rest.
    std::int32_t probe(const SourceFile& source) override;
    std::unique_ptr<Decoder> open(const SourceFile& source, const OutputSpec& spec) override;
};

} // namespace qz
