#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qz {

// The regular files of an archive (or of one of its folders), extracted into a temporary folder
// that this object owns: destroying it removes the folder. Move-only.
class ExtractedArchive {
public:
    struct Entry {
        std::filesystem::path path; // the extracted file: root / the cleaned name
        std::string name;           // the entry's cleaned path inside the archive, "/"-separated
    };

    ExtractedArchive(std::filesystem::path root, std::vector<Entry> entries);
    ExtractedArchive(ExtractedArchive&& other) noexcept;
    ExtractedArchive& operator=(ExtractedArchive&& other) noexcept;
    ExtractedArchive(const ExtractedArchive&) = delete;
    ExtractedArchive& operator=(const ExtractedArchive&) = delete;
    ~ExtractedArchive();

    // Empty once moved from.
    const std::filesystem::path& root() const { return root_; }
    // In the archive's order.
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::filesystem::path root_;
    std::vector<Entry> entries_;
};

// Extracts the regular files of the archive into a new temporary folder; with a folder given, only
// the files lying directly in it ("" is the top level). None when the file is not an archive.
// Names are cleaned so that nothing lands outside the folder: entries with a ".." part, absolute
// names, links and entries over 256 MiB are left out. Throws a runtime error with the message for
// a damaged archive, an unreadable entry or no temporary folder, leaving nothing on disk.
// Runs on any thread; calls share nothing.
std::optional<ExtractedArchive> openArchive(const std::filesystem::path& archivePath,
                                            const std::optional<std::string>& folder);

} // namespace qz
