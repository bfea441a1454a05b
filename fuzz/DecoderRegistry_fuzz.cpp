#include "support/BuiltinRegistry.h"
#include "support/FuzzInput.h"

#include "library/LibraryScan.h"

#include <exception>
#include <optional>

// Bytes: the way in (one backend by name, the registry's own choice as play makes it, or the
// library scan's look), the file name's extension, then the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qz::fuzz::FuzzInput input(data, size);
    const qz::DecoderRegistry& registry = qz::fuzz::builtinRegistry();
    const auto& factories = registry.factories();
    const std::size_t way = input.take() % (factories.size() + 2);
    const auto path = qz::fuzz::writeFile(qz::fuzz::inputName(input.take()), input.rest());
    const qz::OutputSpec spec;
    try {
        const qz::SourceFile source = qz::probeSourceFile(path);
        if (way == factories.size()) {
            registry.open(source, spec);
        } else if (way == factories.size() + 1) {
            qz::inspectSource(source, registry);
        } else {
            qz::DecoderFactory& factory = *factories[way];
            // describe is only ever asked about a file the backend claimed; open may be forced.
            if (factory.probe(source) > 0) {
                std::optional<qz::SourceFile> whole;
                factory.describe(qz::sourceToOpen(factory, source, whole));
            }
            registry.open(source, spec, factory.name());
        }
    } catch (const std::exception&) {
        // Refusing the file with a message is the right answer to most inputs.
    }
    return 0;
}
