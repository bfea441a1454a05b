#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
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

    ExtractedArchive(std::filesystem::path root, std::vector<Entry> entries, std::uint64_t bytes = 0,
                     std::vector<std::string> leftOut = {});
    ExtractedArchive(ExtractedArchive&& other) noexcept;
    ExtractedArchive& operator=(ExtractedArchive&& other) noexcept;
    ExtractedArchive(const ExtractedArchive&) = delete;
    ExtractedArchive& operator=(const ExtractedArchive&) = delete;
    ~ExtractedArchive();

    // Empty once moved from.
    const std::filesystem::path& root() const { return root_; }
    // In the archive's order.
    const std::vector<Entry>& entries() const { return entries_; }
    // What the extracted files take on disk.
    std::uint64_t bytes() const { return bytes_; }
    // The cleaned names of the wanted entries that were not extracted because they would have passed
    // a bound, in the archive's order.
    const std::vector<std::string>& leftOut() const { return leftOut_; }

private:
    std::filesystem::path root_;
    std::vector<Entry> entries_;
    std::uint64_t bytes_ = 0;
    std::vector<std::string> leftOut_;
};

// The most one extraction writes in all: a small archive can unpack to far more than it holds.
inline constexpr std::uint64_t kMaxArchiveBytes = std::uint64_t{1} << 30;

// The message for an entry left out by the bounds.
std::string tooLargeToExtract();

// Extracts the regular files of the archive into a new temporary folder; with a folder given, only
// the files lying directly in it ("" is the top level). None when the file is not an archive.
// Names are cleaned so that nothing lands outside the folder: entries with a ".." part, absolute
// names and links are left out. An entry over 256 MiB, or one that would take what all entries
// write past `budget` bytes, is left out too and named in leftOut(). Throws a runtime error with the
// message for a damaged archive, an unreadable entry or no temporary folder, leaving nothing on
// disk. Runs on any thread; calls share nothing.
std::optional<ExtractedArchive> openArchive(const std::filesystem::path& archivePath,
                                            const std::optional<std::string>& folder,
                                            std::uint64_t budget = kMaxArchiveBytes);

// The same for a regular file already read whole and unchanged into `bytes`, which saves reading
// it again; `archivePath` still names it.
std::optional<ExtractedArchive> openArchive(const std::filesystem::path& archivePath,
                                            std::span<const std::uint8_t> bytes,
                                            const std::optional<std::string>& folder,
                                            std::uint64_t budget = kMaxArchiveBytes);

} // namespace qz
