#pragma once

#include "core/Decoder.h"

namespace qz {

// PlayStation sound programs (PSF, MiniPSF) on UPSE. UPSE keeps a single emulator for the whole
// process: a decoder takes it at its first render and keeps it until it is destroyed, and another
// decoder's render fails meanwhile. Opening a decoder, as the library's scan does, never touches
// the emulator. probe and open keep no state.
class PsfDecoderFactory : public DecoderFactory {
public:
    std::string_view name() const override;
    std::string_view description() const override;
    std::int32_t probe(const SourceFile& source) override;
    std::unique_ptr<Decoder> open(const SourceFile& source, const OutputSpec& spec) override;
};

} // namespace qz
