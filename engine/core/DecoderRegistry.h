#pragma once

#include "core/Decoder.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace qz {

struct ProbeResult {
    DecoderFactory* factory; // owned by the registry
    std::int32_t score;      // always above 0
};

// What the factory's open and describe get: the probed source itself when it is whole or the backend
// streams from the file, else the whole file, read into `whole` on first need and kept there for the
// next candidate. Throws DecoderError for a partial source beyond kMaxUnpackedSize, and the reading
// failures of loadSourceFile.
const SourceFile& sourceToOpen(const DecoderFactory& factory, const SourceFile& probed,
                               std::optional<SourceFile>& whole);

// The backends in their fixed order, which breaks ties between equal probe scores. Built empty,
// filled once, used from one thread; no lock.
class DecoderRegistry {
public:
    void add(std::unique_ptr<DecoderFactory> factory);
    const std::vector<std::unique_ptr<DecoderFactory>>& factories() const { return factories_; }
    DecoderFactory* find(std::string_view id) const;
    // Positive scores only, best first, ties in registration order. A throwing probe is not caught.
    std::vector<ProbeResult> probe(const SourceFile& source) const;
    // With an empty backendName the candidates are tried best first and each DecoderError collected;
    // any other exception from a candidate ends the attempt unchanged. The source may be partial:
    // each candidate gets it as sourceToOpen gives it.
    std::unique_ptr<Decoder> open(const SourceFile& source, const OutputSpec& spec,
                                  std::string_view backendName = {}) const;

private:
    std::vector<std::unique_ptr<DecoderFactory>> factories_;
};

} // namespace qz
