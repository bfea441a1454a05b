#include "core/TrackList.h"

#include "core/SourceFile.h"
#include "core/Text.h"
#include "decoders/midi/TfmxFiles.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace qz {
namespace {

constexpr std::size_t kMaxResolved = 8;

std::string missingEntry(const std::string& entry) {
    return "nessun file " + entry + " nell'archivio";
}

} // namespace

std::pair<std::filesystem::path, std::string> splitArchivePath(std::string_view ref) {
    const std::filesystem::path whole = textToPath(ref);
    std::filesystem::path p = whole;
    while (true) {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(p, error);
        if (status.type() != std::filesystem::file_type::not_found) {
            if (error) {
                throw std::filesystem::filesystem_error("status", p, error);
            }
            break;
        }
        if (p.relative_path().empty()) {
            break;
        }
        p = p.parent_path();
    }
    std::error_code error;
    if (!p.empty() && p != whole && std::filesystem::is_regular_file(p, error)) {
        const std::size_t skip = pathToText(p).size() + 1;
        return {p, skip < ref.size() ? std::string(ref.substr(skip)) : std::string()};
    }
    return {whole, std::string()};
}

std::filesystem::path TrackCollector::resolve(const std::string& ref) {
    auto [archive, entry] = splitArchivePath(ref);
    if (entry.empty()) {
        return archive;
    }
    if (auto found = findExtracted(archive, entry)) {
        return found->path;
    }
    const std::size_t slash = entry.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : entry.substr(0, slash);
    makeRoom();
    auto extraction = openArchive(archive, folder, bounds_.archive);
    if (!extraction) {
        throw std::runtime_error(archive.string() + " non è un archivio");
    }
    const auto& entries = extraction->entries();
    const auto hit =
        std::find_if(entries.begin(), entries.end(),
                     [&wanted = entry](const ExtractedArchive::Entry& candidate) { return candidate.name == wanted; });
    if (hit == entries.end()) {
        const auto& leftOut = extraction->leftOut();
        const bool tooLarge = std::find(leftOut.begin(), leftOut.end(), entry) != leftOut.end();
        throw std::runtime_error(tooLarge ? tooLargeToExtract() : missingEntry(entry));
    }
    std::filesystem::path path = hit->path;
    resolved_.push_back(Extracted{std::move(archive), std::move(*extraction)});
    if (resolved_.size() > kMaxResolved) {
        resolved_.pop_front();
    }
    return path;
}

std::optional<ExtractedArchive::Entry> TrackCollector::findExtracted(const std::filesystem::path& archive,
                                                                     const std::string& entry) const {
    const auto search = [&](const auto& extractions) -> std::optional<ExtractedArchive::Entry> {
        for (const Extracted& extracted : extractions) {
            if (extracted.archive != archive) {
                continue;
            }
            for (const ExtractedArchive::Entry& candidate : extracted.extraction.entries()) {
                if (candidate.name == entry) {
                    return candidate;
                }
            }
        }
        return std::nullopt;
    };
    if (auto found = search(collected_)) {
        return found;
    }
    return search(resolved_);
}

std::vector<Track> TrackCollector::collect(const std::string& text) {
    const std::filesystem::path whole = textToPath(text);
    std::error_code error;
    if (std::filesystem::is_directory(whole, error)) {
        return walk(whole);
    }
    auto [archive, entry] = splitArchivePath(text);
    makeRoom();
    auto extraction = openArchive(archive, std::nullopt, bounds_.archive);
    if (!extraction) {
        if (isSampleHalf(archive)) {
            return {};
        }
        return {Track{whole, whole.string(), false, text}};
    }
    std::vector<Track> tracks;
    if (!addArchiveEntries(archive, entry, *extraction, tracks)) {
        if (!extraction->leftOut().empty()) {
            throw std::runtime_error(tooLargeToExtract());
        }
        throw std::runtime_error(entry.empty() ? "archivio vuoto" : missingEntry(entry));
    }
    collected_.push_back(Extracted{std::move(archive), std::move(*extraction)});
    return tracks;
}

bool TrackCollector::addArchiveEntries(const std::filesystem::path& archive, const std::string& prefix,
                                       const ExtractedArchive& extraction, std::vector<Track>& tracks) const {
    const std::string archiveName = archive.string();
    const std::string archiveRef = pathToText(archive);
    bool added = false;
    for (const ExtractedArchive::Entry& entry : extraction.entries()) {
        if (!prefix.empty() && entry.name != prefix && !entry.name.starts_with(prefix + "/")) {
            continue;
        }
        bool listed = true;
        try {
            listed = playable(entry.path);
        } catch (const std::exception&) {
            // An entry that cannot be read or probed is offered anyway; playing it tells why.
        }
        if (listed) {
            tracks.push_back(Track{entry.path, archiveName + " > " + entry.name, true, archiveRef + "/" + entry.name});
            added = true;
        }
    }
    return added;
}

std::vector<Track> TrackCollector::walk(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> candidates;
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                                     error);
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::filesystem::directory_entry& entry = *it;
        std::error_code ignored;
        if (entry.path().filename().string().starts_with('.')) {
            if (entry.is_directory(ignored)) {
                it.disable_recursion_pending();
            }
            continue;
        }
        if (entry.is_regular_file(ignored)) {
            candidates.push_back(entry.path());
        }
    }
    // Element by element, bytewise: a subfolder's files sort at the place of its name.
    std::sort(candidates.begin(), candidates.end());

    std::vector<Track> tracks;
    for (const std::filesystem::path& candidate : candidates) {
        try {
            makeRoom();
            if (auto extraction = openArchive(candidate, std::nullopt, bounds_.archive)) {
                addArchiveEntries(candidate, {}, *extraction, tracks);
                collected_.push_back(Extracted{candidate, std::move(*extraction)});
            } else if (!isSampleHalf(candidate) && playable(candidate)) {
                tracks.push_back(Track{candidate, candidate.string(), false, pathToText(candidate)});
            }
        } catch (const std::exception&) {
            // A damaged archive or an unreadable file is passed over; the rest is still listed.
        }
    }
    return tracks;
}

std::uint64_t TrackCollector::keptBytes() const {
    std::uint64_t bytes = 0;
    for (const auto* kept : {&collected_, &resolved_}) {
        for (const Extracted& extracted : *kept) {
            bytes += extracted.extraction.bytes();
        }
    }
    return bytes;
}

void TrackCollector::makeRoom() {
    const std::uint64_t room = bounds_.kept - std::min(bounds_.kept, bounds_.archive);
    while (keptBytes() > room && !(collected_.empty() && resolved_.empty())) {
        (resolved_.empty() ? collected_ : resolved_).pop_front();
    }
}

bool TrackCollector::playable(const std::filesystem::path& file) const {
    return !registry_.probe(probeSourceFile(file)).empty();
}

} // namespace qz
