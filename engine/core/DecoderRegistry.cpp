#include "core/DecoderRegistry.h"

#include <algorithm>
#include <string>

namespace qz {

const SourceFile& sourceToOpen(const DecoderFactory& factory, const SourceFile& probed,
                               std::optional<SourceFile>& whole) {
    if (probed.complete() || factory.streamsFromFile()) {
        return probed;
    }
    if (!whole) {
        if (probed.size() > kMaxUnpackedSize) {
            throw DecoderError(tooLargeToLoad());
        }
        whole = loadSourceFile(probed.path);
    }
    return *whole;
}

void DecoderRegistry::add(std::unique_ptr<DecoderFactory> factory) {
    factories_.push_back(std::move(factory));
}

DecoderFactory* DecoderRegistry::find(std::string_view id) const {
    for (const auto& factory : factories_) {
        if (factory->name() == id) {
            return factory.get();
        }
    }
    return nullptr;
}

std::vector<ProbeResult> DecoderRegistry::probe(const SourceFile& source) const {
    std::vector<ProbeResult> results;
    for (const auto& factory : factories_) {
        const std::int32_t score = factory->probe(source);
        if (score > 0) {
            results.push_back({factory.get(), score});
        }
    }
    std::stable_sort(results.begin(), results.end(),
                     [](const ProbeResult& a, const ProbeResult& b) { return a.score > b.score; });
    return results;
}

std::unique_ptr<Decoder> DecoderRegistry::open(const SourceFile& source, const OutputSpec& spec,
                                               std::string_view backendName) const {
    if (!backendName.empty()) {
        DecoderFactory* factory = find(backendName);
        if (factory == nullptr) {
            throw DecoderError("backend sconosciuto: " + std::string(backendName));
        }
        std::optional<SourceFile> whole;
        return factory->open(sourceToOpen(*factory, source, whole), spec);
    }
    const std::vector<ProbeResult> candidates = probe(source);
    if (candidates.empty()) {
        throw DecoderError("formato non riconosciuto");
    }
    std::string failures;
    std::optional<SourceFile> whole;
    for (const ProbeResult& candidate : candidates) {
        try {
            return candidate.factory->open(sourceToOpen(*candidate.factory, source, whole), spec);
        } catch (const DecoderError& error) {
            failures += "\n  ";
            failures += candidate.factory->name();
            failures += ": ";
            failures += error.what();
        }
    }
    throw DecoderError("nessun backend è riuscito ad aprire il file:" + failures);
}

} // namespace qz
