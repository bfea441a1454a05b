#pragma once

#include "core/Archive.h"
#include "core/DecoderRegistry.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qz {

// A track reference is UTF-8 text: the path of a file, or the path of an archive, "/" and the
// entry's cleaned name inside it, with the bytes of a path that are not UTF-8 escaped (pathToText).
// There is no marker: the file system decides which form it is.

// One playable thing offered by collection.
struct Track {
    std::filesystem::path path; // the file to open; for an archive member its extracted copy
    std::string name;           // display name: the path's own bytes, made UTF-8 only where shown
    bool archive = false;       // a member of an archive
    std::string ref;            // the track reference
};

// Splits a reference at its longest leading part that exists: when that part is a regular file
// shorter than the whole reference, it is the archive and the rest after one separator is the
// entry; otherwise the whole reference is a plain path and the entry is empty. Throws the
// file-system error of a status query that fails for another reason than a missing file.
std::pair<std::filesystem::path, std::string> splitArchivePath(std::string_view ref);

// Bytes on disk: what one extraction may write, and what all the extractions a collector keeps may
// take together.
struct ExtractionBounds {
    std::uint64_t archive = kMaxArchiveBytes;
    std::uint64_t kept = 2 * kMaxArchiveBytes;
};

// Turns references and dropped paths into files on disk, keeping the archive extractions this
// needs: those made by collect until the collector is destroyed, those made by resolve up to 8,
// the oldest removed first. What they all take on disk stays within its bound: before a new
// extraction the oldest are removed (resolved ones first), and a reference into one of them is
// extracted again when it is played. No lock: it runs only on the thread that calls the engine.
class TrackCollector {
public:
    struct Extracted {
        std::filesystem::path archive;
        ExtractedArchive extraction;
    };
    explicit TrackCollector(const DecoderRegistry& registry, ExtractionBounds bounds = {})
        : registry_(registry), bounds_(bounds) {}
    TrackCollector(const TrackCollector&) = delete;
    TrackCollector& operator=(const TrackCollector&) = delete;

    // The path of the file the reference names; an archive member's folder is extracted on first
    // use. Throws a runtime error with the message when the archive part is not an archive or
    // lacks the entry, when the entry was left out by the extraction's bounds (tooLargeToExtract),
    // or when extraction fails; the caches then stay as they were, but for room made beforehand.
    std::filesystem::path resolve(const std::string& ref);
    // The entry of a cached extraction, earliest first among collected then resolved ones.
    std::optional<ExtractedArchive::Entry> findExtracted(const std::filesystem::path& archive,
                                                         const std::string& entry) const;

    // The playable tracks a path holds, in the order they are offered: a folder is walked, an
    // archive (or a folder or entry inside one) is extracted and probed, a single file is listed
    // unread. Throws a runtime error with the message for an archive with nothing playable, which is
    // tooLargeToExtract when entries were left out by the extraction's bounds.
    std::vector<Track> collect(const std::string& text);
    // Appends the accepted entries of an extraction lying at or under prefix ("" for all).
    bool addArchiveEntries(const std::filesystem::path& archive, const std::string& prefix,
                           const ExtractedArchive& extraction, std::vector<Track>& tracks) const;

    // What the kept extractions take on disk.
    std::uint64_t keptBytes() const;

private:
    std::vector<Track> walk(const std::filesystem::path& folder);
    bool playable(const std::filesystem::path& file) const;
    // Removes the oldest extractions until one more of the largest kind fits.
    void makeRoom();

    const DecoderRegistry& registry_;
    ExtractionBounds bounds_;
    // Destroyed in reverse: the resolved extractions' folders go first, then the collected ones.
    std::deque<Extracted> collected_;
    std::deque<Extracted> resolved_;
};

} // namespace qz
