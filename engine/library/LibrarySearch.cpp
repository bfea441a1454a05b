#include "library/Library.h"

#include "library/SqlSearch.h"

#include <chrono>

namespace qz {

namespace {

// The index and the rows read after it come from one state of the database, whatever a scan commits
// meanwhile. Read-only, so ending it by rollback loses nothing.
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3* db) : db_(db) { exec(db_, "BEGIN"); }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    ~ReadTransaction() { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

private:
    sqlite3* db_;
};

} // namespace

void Library::noteChangedTracks(std::vector<std::string> refs) {
    std::lock_guard lock(changesMutex_);
    changedRefs_.insert(changedRefs_.end(), std::make_move_iterator(refs.begin()), std::make_move_iterator(refs.end()));
}

void Library::syncIndex() const {
    std::vector<std::string> changed;
    bool reload = false;
    bool scanning = false;
    {
        std::lock_guard lock(changesMutex_);
        changed.swap(changedRefs_);
        reload = reloadIndex_;
        reloadIndex_ = false;
        scanning = scanning_;
    }
    try {
        // The first read: it fixes this transaction's view, which holds every change taken above.
        Statement version(db_.get(), "PRAGMA data_version");
        version.step();
        const std::int64_t current = version.integer(0);
        if (preloaded_.valid()) {
            // Written since it was read, by this connection or another: it is read again below.
            const bool taken = takePreloaded();
            reload = reload || !taken || !changed.empty() || current != preloadVersion_;
        }
        // Another connection wrote: this library's scan reported its rows, anything else is read again.
        if (reload || (current != indexVersion_ && !scanning)) {
            index_.load(db_.get());
        } else if (!changed.empty()) {
            index_.refresh(db_.get(), changed);
        }
        indexVersion_ = current;
    } catch (...) {
        std::lock_guard lock(changesMutex_);
        reloadIndex_ = true;
        throw;
    }
}

bool Library::indexPending() const {
    return preloaded_.valid() && preloaded_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

bool Library::takePreloaded() const {
    try {
        index_ = preloaded_.get();
        return true;
    } catch (const std::exception&) {
        return false; // its connection failed: the main one reads the index instead
    }
}

LibrarySearchResult Library::search(const LibraryQuery& query) const {
    std::lock_guard lock(mutex_);
    ReadTransaction read(db_.get());
    if (indexPending()) {
        return SqlSearch(db_.get()).search(query);
    }
    syncIndex();
    LibrarySearchResult result;
    std::vector<std::string> refs;
    result.total = index_.page(query, refs);
    Statement select(db_.get(), "SELECT " + trackColumns("") + " FROM tracks WHERE ref = ?");
    for (const std::string& ref : refs) {
        select.bindText(1, ref);
        if (select.step()) {
            result.tracks.push_back(readTrack(select, 0));
        }
        select.reset();
    }
    return result;
}

LibraryFacetCounts Library::facets(const LibraryQuery& query) const {
    std::lock_guard lock(mutex_);
    ReadTransaction read(db_.get());
    if (indexPending()) {
        return SqlSearch(db_.get()).facets(query);
    }
    syncIndex();
    return index_.facets(query);
}

std::vector<LibraryFacet> Library::folders(const LibraryQuery& query) const {
    std::lock_guard lock(mutex_);
    ReadTransaction read(db_.get());
    if (indexPending()) {
        return SqlSearch(db_.get()).folders(query);
    }
    syncIndex();
    return index_.folders(query);
}

} // namespace qz
