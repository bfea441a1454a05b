#pragma once

#include "LibraryFacet.h"
#include "LibraryFacets.h"
#include "LibraryItem.h"
#include "LibraryPage.h"
#include "LibraryQuery.h"
#include "PlaylistImport.h"
#include "PlaylistInfo.h"
#include "ScanStatus.h"
#include "Track.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The media library as the player controller and the library browser use it. Every call runs on the
// UI thread and blocks it while the library works (the scan itself runs on the library's thread).
// Failures the library reports are CoreExceptions with its message; the reads that check nothing
// (root, search, facets, folders, track) give empty results instead.
class LibraryStore {
public:
    virtual ~LibraryStore() = default;

    // The library's folder; empty when none is set.
    virtual QString root() = 0;
    // Fails with "scansione in corso" while a scan runs.
    virtual void setRoot(const QString& path) = 0;
    virtual void startScan() = 0;
    virtual void cancelScan() = 0;
    virtual ScanStatus scanStatus() = 0;
    virtual LibraryPage search(const LibraryQuery& query, int limit, int offset = 0) = 0;
    virtual LibraryFacets facets(const LibraryQuery& query) = 0;
    // The subfolders of the query's folder with their track counts.
    virtual std::vector<LibraryFacet> folders(const LibraryQuery& query) = 0;
    // None when the library does not know the reference.
    virtual std::optional<LibraryItem> track(const QString& ref) = 0;
    virtual std::vector<PlaylistInfo> playlists() = 0;
    virtual std::int64_t createPlaylist(const QString& name) = 0;
    virtual void renamePlaylist(std::int64_t id, const QString& name) = 0;
    virtual void deletePlaylist(std::int64_t id) = 0;
    // The playlist that stores the play queue.
    virtual std::int64_t queueId() = 0;
    virtual std::vector<Track> entries(std::int64_t id) = 0;
    // Replaces every entry of the playlist, in one transaction.
    virtual void setEntries(std::int64_t id, const std::vector<Track>& tracks) = 0;
    virtual PlaylistImport importPlaylist(const QString& path) = 0;
    virtual void exportPlaylist(std::int64_t id, const QString& path) = 0;
    // Closes the library; nothing may be called afterwards.
    virtual void dispose() = 0;
};
