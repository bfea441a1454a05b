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

// Holds the preload back for as long as the object lives.
class PreloadPause {
public:
    explicit PreloadPause(std::atomic<bool>& answering) : answering_(answering) { answering_ = true; }
    PreloadPause(const PreloadPause&) = delete;
    PreloadPause& operator=(const PreloadPause&) = delete;
    ~PreloadPause() {
        answering_ = false;
        answering_.notify_all();
    }

private:
    std::atomic<bool>& answering_;
};

// What the preload's progress handler looks at.
struct PreloadSignals {
    const std::atomic<bool>* closing;
    const std::atomic<bool>* answering;
};

} // namespace

void Library::noteChangedTracks(std::vector<std::string> refs) {
    std::lock_guard lock(changesMutex_);
    changedRefs_.insert(changedRefs_.end(), std::make_move_iterator(refs.begin()), std::make_move_iterator(refs.end()));
}

bool Library::syncIndex() const {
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
            if (!takePreloaded()) {
                // Its connection failed: the main one reads the index instead.
                index_.load(db_.get());
                indexVersion_ = current;
                return true;
            }
            // Read after the main connection saw preloadVersion_: what was written since, the checks
            // below catch up with, and rows it already holds are read again unchanged.
            indexVersion_ = preloadVersion_;
        }
        // Another connection wrote: this library's scan reported its rows, anything else is read again.
        if (reload || (current != indexVersion_ && !scanning)) {
            startPreload(current);
            return false;
        }
        if (!changed.empty()) {
            index_.refresh(db_.get(), changed);
        }
        indexVersion_ = current;
        return true;
    } catch (...) {
        std::lock_guard lock(changesMutex_);
        reloadIndex_ = true;
        throw;
    }
}

void Library::startPreload(std::int64_t version) const {
    preloadVersion_ = version;
    preloaded_ = std::async(std::launch::async, [path = path_, signals = PreloadSignals{&closing_, &answering_}] {
        const Connection db = openDatabase(path);
        exec(db.get(), scanCacheSize);
        // A library closed meanwhile ends the reading at its next few thousand steps. No library closes
        // while it answers, so the wait cannot outlast it.
        sqlite3_progress_handler(
            db.get(), 4096,
            [](void* state) {
                const auto& seen = *static_cast<const PreloadSignals*>(state);
                seen.answering->wait(true);
                return seen.closing->load() ? 1 : 0;
            },
            const_cast<PreloadSignals*>(&signals));
        TrackIndex index;
        index.load(db.get());
        return index;
    });
}

bool Library::indexPending() const {
    return preloaded_.valid() && preloaded_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

bool Library::takePreloaded() const {
    try {
        index_ = preloaded_.get();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

LibrarySearchResult Library::search(const LibraryQuery& query) const {
    std::lock_guard lock(mutex_);
    ReadTransaction read(db_.get());
    if (indexPending() || !syncIndex()) {
        const PreloadPause pause(answering_);
        return SqlSearch(db_.get()).search(query);
    }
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
    if (indexPending() || !syncIndex()) {
        const PreloadPause pause(answering_);
        return SqlSearch(db_.get()).facets(query);
    }
    return index_.facets(query);
}

std::vector<LibraryFacet> Library::folders(const LibraryQuery& query) const {
    std::lock_guard lock(mutex_);
    ReadTransaction read(db_.get());
    if (indexPending() || !syncIndex()) {
        const PreloadPause pause(answering_);
        return SqlSearch(db_.get()).folders(query);
    }
    return index_.folders(query);
}

} // namespace qz
