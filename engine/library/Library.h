#pragma once

#include "library/Database.h"
#include "library/LibraryQuery.h"
#include "library/LibraryTrack.h"
#include "library/TrackIndex.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

struct PlaylistEntry {
    std::string ref;
    std::optional<std::int32_t> subsong; // 0-based; none plays the whole file
    std::string name;
    std::optional<LibraryTrack> track; // joined in when read; ignored when written
};

struct PlaylistRow {
    std::int64_t id = 0;
    std::string name;
    std::int32_t count = 0;
};

struct M3uImportResult {
    std::int64_t id = 0;
    std::string name;
    std::int32_t count = 0;
    std::int32_t missing = 0; // entries whose file is not here, URLs included
};

// Live counters of a running scan: written by the scan, read from any thread without a lock.
struct ScanProgress {
    std::atomic<bool> counting{false}; // still walking the folder tree
    std::atomic<std::int32_t> total{0};
    std::atomic<std::int32_t> checked{0};
    std::atomic<std::int32_t> changed{0};
    std::atomic<std::int32_t> tracks{0};
};

struct ScanResult {
    std::int32_t files = 0;
    std::int32_t changed = 0;
    std::int32_t removed = 0; // only a complete scan removes anything
    std::int32_t tracks = 0;
    bool incomplete = false; // cancelled, or the walk did not reach its end
};

// The media library: one SQLite database holding the settings store, the index of the root folder,
// the playlists and the queue. Every operation may be called from any thread; the mutex guards the
// main connection only, so operations on one object serialise while a scan works on its own.
class Library {
public:
    static std::filesystem::path defaultPath();

    // Opens or creates the database and brings its schema to version 2; refuses a newer one.
    explicit Library(const std::filesystem::path& path);
    // Stops reading the index in the background rather than waiting for all of it.
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    const std::filesystem::path& path() const { return path_; }

    std::string setting(std::string_view key) const;
    void setSetting(std::string_view key, std::string_view value);

    // Empty when no root was chosen.
    std::filesystem::path root() const;
    // A root other than the stored one empties the index of files and tracks in the same transaction.
    void setRoot(const std::filesystem::path& path);

    std::optional<LibraryTrack> track(std::string_view ref) const;
    // Index = subsong number; a number without a row is unknown.
    std::vector<std::optional<double>> subsongDurations(std::string_view ref) const;

    LibrarySearchResult search(const LibraryQuery& query) const;
    // Each list leaves out its own filter, so it shows what choosing another value would add.
    LibraryFacetCounts facets(const LibraryQuery& query) const;
    // The child folders of query.folder, each counting the matching tracks of its whole subtree.
    std::vector<LibraryFacet> folders(const LibraryQuery& query) const;

    // The named playlists by id; the queue is never among them.
    std::vector<PlaylistRow> playlists() const;
    std::int64_t createPlaylist(std::string_view name);
    void renamePlaylist(std::int64_t id, std::string_view name);
    void deletePlaylist(std::int64_t id);
    // The queue's playlist id, created on first use.
    std::int64_t queue();
    std::vector<PlaylistEntry> playlistEntries(std::int64_t id) const;
    // Replaces every entry in one transaction; later duplicates of (ref, subsong) are dropped.
    void setPlaylistEntries(std::int64_t id, const std::vector<PlaylistEntry>& entries);

    void exportM3u(std::int64_t id, const std::filesystem::path& path) const;
    M3uImportResult importM3u(const std::filesystem::path& path);

    // Brings the index in line with the root folder, reading only new and changed files, on a
    // connection of its own: the other operations go on meanwhile. Tested for cancel between files.
    // The files are read on `threads` threads (0: one per core but one) and written by the caller's.
    ScanResult scan(ScanProgress& progress, const std::atomic<bool>& cancel, std::int32_t threads = 0);

private:
    // Callers hold mutex_.
    void requirePlaylist(std::int64_t id) const;
    // Brings index_ in line with the table, or starts reading it whole again in the background and
    // returns false: the table answers until then. Callers hold mutex_, inside a read transaction.
    bool syncIndex() const;
    // Reads the whole index on a connection of its own, as of the main connection's data version.
    void startPreload(std::int64_t version) const;
    // Whether the preloaded index is still being read: until it is, the table answers the queries,
    // which takes a few of its scans instead of a wait for the whole index.
    bool indexPending() const;
    // Waits for the preloaded index and makes it index_; false when reading it failed.
    bool takePreloaded() const;
    // Called by the scan after each commit, without mutex_.
    void noteChangedTracks(std::vector<std::string> refs);

    std::filesystem::path path_;
    Connection db_;
    mutable std::mutex mutex_;
    mutable TrackIndex index_; // guarded by mutex_
    mutable std::int64_t indexVersion_ = 0;

    // What the index must catch up with. Its own lock, never held while waiting for the database, so
    // that the scan can take it between its transactions whatever the main connection waits for.
    mutable std::mutex changesMutex_;
    mutable std::vector<std::string> changedRefs_;
    mutable bool reloadIndex_ = true;
    bool scanning_ = false;
    // The index as a connection of its own reads it, from the moment the library opens and whenever
    // it has to be read again, so that no query waits for all of it; taken once it is ready, under
    // mutex_, as of the main connection's data version preloadVersion_.
    std::atomic<bool> closing_{false};
    // Set while the table answers a query: the preload waits meanwhile, so that the answer does not
    // share the processor and the file's pages with the reading of the whole table.
    mutable std::atomic<bool> answering_{false};
    mutable std::future<TrackIndex> preloaded_;
    mutable std::int64_t preloadVersion_ = 0;
};

} // namespace qz
