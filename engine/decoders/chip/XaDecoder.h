#pragma once

#include "core/Decoder.h"

namespace qz {

// CD-ROM XA ADPCM audio as the PlayStation streams it, in a RIFF "CDXA" file or as bare sectors in a
// ".xa" file. Each interleaved stream is a subsong. Stateless.
class XaDecoderFactory : public DecoderFactory {
public:
    std::string_view name() const override;
    std::string_view description() const override;
    std::int32_t probe(const SourceFile& source) override;
    std::unique_ptr<Decoder> open(const SourceFile& source, const OutputSpec& spec) override;
};

} // namespace qz
