#pragma once

#include "core/Decoder.h"

#include <memory>
#include <string_view>
#include <vector>

namespace qz {

struct ProbeResult {
    DecoderFactory* factory; // owned by the registry
    std::int32_t score;      // always above 0
};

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
    // any other exception from a candidate ends the attempt unchanged.
    std::unique_ptr<Decoder> open(const SourceFile& source, const OutputSpec& spec,
                                  std::string_view backendName = {}) const;

private:
    std::vector<std::unique_ptr<DecoderFactory>> factories_;
};

} // namespace qz
