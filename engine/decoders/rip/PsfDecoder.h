#pragma once

#include "core/Decoder.h"

namespace qz {

// PlayStation sound programs (PSF, MiniPSF) on UPSE, which runs in a host program beside the engine
// (quaverlark-psf-host), one process per decoder from its first render on: any number of decoders
// play at once, and a program that crashes or hangs the emulator ends only its own track, with a
// message. Opening a decoder, as the library's scan does, starts no process. probe and open keep no
// state.
class PsfDecoderFactory : public DecoderFactory {
public:
    std::string_view name() const override;
    std::string_view description() const override;
    std::int32_t probe(const SourceFile& source) override;
    std::unique_ptr<Decoder> open(const SourceFile& source, const OutputSpec& spec) override;
};

} // namespace qz
