#pragma once

#include "core/DecoderRegistry.h"
#include "core/SourceFile.h"
#include "library/LibraryTrack.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The pieces of the library scan that stand on their own. Pure apart from the backends they call;
// run on the scan thread.
namespace qz {

// What the backends say about one file or archive member; ref, file, entry, name and folder are
// left for the scan to fill.
struct Inspected {
    LibraryTrack track;
    std::vector<std::optional<double>> durations; // one per subsong from 0, at most 256
};

// Tries the candidates best first, describe before open; none when no backend reads the source.
// Only a failure thrown by a probe leaves it.
std::optional<Inspected> inspectSource(const SourceFile& source, const DecoderRegistry& registry);

// "2" and the backend ids in registration order: a change makes the next scan read every file again.
std::string inspectorSignature(const DecoderRegistry& registry);

// The path relative to the root with '/' separators, both taken with their links resolved; empty for
// the root itself or when it cannot be computed.
std::string relativeFolder(const std::filesystem::path& path, const std::filesystem::path& root);

} // namespace qz
