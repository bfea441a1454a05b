/*
 * Keeps the state of the library view (query, loaded items, total, facets, scan status) and
 * refreshes it from the store. Changes to the query are made through amended and followed by
 * search, at once for folders and filters and after a delay for typed text. While a scan runs,
 * poll reads its status, reloads the list at intervals and finally applies a folder that setRoot
 * had to put off. Listeners learn of new state through changed.
 */
#include "LibraryBrowser.h"

#include <algorithm>
#include <utility>

namespace {

// The query with the changes that `set` makes; the fields it leaves alone keep their value.
template <typename Set> LibraryQuery amended(const LibraryQuery& query, Set set) {
    LibraryQuery::Changes changes;
    set(changes);
    return query.copyWith(changes);
}

QStringList toggled(const QStringList& set, const QString& value) {
    QStringList result = set;
    // removeOne reports whether it found the value, so one call both tests and removes.
    if (!result.removeOne(value)) {
        result.push_back(value);
    }
    return result;
}

} // namespace

LibraryBrowser::LibraryBrowser(LibraryStore* store, Clock clock, QObject* parent)
    : QObject(parent), store_(store), clock_(std::move(clock)) {
    debounce_.setSingleShot(true);
    debounce_.setInterval(debounceDelay);
    connect(&debounce_, &QTimer::timeout, this, [this] { search(); });
}

LibraryQuery LibraryBrowser::listQuery() const {
    // The flag is derived for each list request and is not stored in query_.
    return amended(query_, [&](auto& c) { c.subfolders = query_.filtered(); });
}

void LibraryBrowser::restore() {
    guard([&](LibraryStore& store) {
        root_ = store.root();
        if (!root_.isEmpty()) {
            startScan(store);
        }
    });
    search();
}

void LibraryBrowser::search(bool keepLoaded) {
    // query_ already holds the typed text, so this search covers the pending one, which would
    // otherwise run a second time.
    debounce_.stop();
    const bool searched = guard([&](LibraryStore& store) {
        int limit = pageSize;
        // A refresh must not shrink a list the user has extended: with pages of 100 and 250 items
        // loaded, it asks for 250 at once.
        if (keepLoaded && items_.size() > static_cast<std::size_t>(pageSize)) {
            limit = static_cast<int>(items_.size());
        }
        folders_ = browsing() ? store.folders(query_) : std::vector<LibraryFacet>();
        LibraryPage page = store.search(listQuery(), limit);
        items_ = std::move(page.tracks);
        total_ = page.total;
        // Facets are requested with subfolders included, even when the list itself is limited to
        // one folder.
        facets_ = store.facets(amended(query_, [](auto& c) { c.subfolders = true; }));
    });
    // Having no store at all does not count as a failed search.
    searchFailed_ = store_ != nullptr && !searched;
    emit changed();
}

void LibraryBrowser::setText(const QString& text) {
    if (text == query_.text) {
        return;
    }
    query_ = amended(query_, [&](auto& c) { c.text = text; });
    // Starting a running timer resets it, so the search waits until typing has paused for the
    // whole delay.
    debounce_.start();
}

void LibraryBrowser::openFolder(const QString& folder) {
    query_ = amended(query_, [&](auto& c) { c.folder = folder; });
    search();
}

QString LibraryBrowser::subfolderPath(const QString& name) const {
    // Paths are relative without a leading slash: "A" opened at the top gives "A", and "B" inside
    // it "A/B".
    return query_.folder.isEmpty() ? name : query_.folder + '/' + name;
}

void LibraryBrowser::openSubfolder(const QString& name) {
    openFolder(subfolderPath(name));
}

QStringList LibraryBrowser::path() const {
    // Splitting an empty string would give one empty part instead of an empty path.
    return query_.folder.isEmpty() ? QStringList() : query_.folder.split('/');
}

void LibraryBrowser::toggleFormat(const QString& name) {
    query_ = amended(query_, [&](auto& c) { c.formats = toggled(query_.formats, name); });
    search();
}

void LibraryBrowser::togglePlatform(const QString& id) {
    query_ = amended(query_, [&](auto& c) { c.platforms = toggled(query_.platforms, id); });
    search();
}

void LibraryBrowser::setFilters(std::optional<QStringList> formats, std::optional<QStringList> platforms) {
    // A missing argument leaves that filter as it is; an empty list clears it.
    query_ = amended(query_, [&](auto& c) {
        c.platforms = std::move(platforms);
        c.formats = std::move(formats);
    });
    search();
}

void LibraryBrowser::clearFilters() {
    query_ = amended(query_, [](auto& c) {
        c.text = QString();
        c.platforms = QStringList();
        c.formats = QStringList();
    });
    search();
}

void LibraryBrowser::loadMore() {
    // A negative total is raised to 0 first, since the cast would turn it into a huge number.
    if (items_.size() >= static_cast<std::size_t>(std::max(total_, 0))) {
        return;
    }
    guard([&](LibraryStore& store) {
        // The number of items already loaded is the offset of the next page, so the query must not
        // change without a new search.
        LibraryPage page = store.search(listQuery(), pageSize, static_cast<int>(items_.size()));
        std::vector<LibraryItem> items = items_;
        items.insert(items.end(), std::make_move_iterator(page.tracks.begin()),
                     std::make_move_iterator(page.tracks.end()));
        items_ = std::move(items);
        total_ = page.total;
    });
    emit changed();
}

std::optional<LibraryItem> LibraryBrowser::lookup(const QString& ref) {
    // The guard's optional wraps the lookup's own; value_or flattens them, so a failure and an
    // unknown reference both give none.
    return guard([&](LibraryStore& store) { return store.track(ref); }).value_or(std::nullopt);
}

std::vector<Track> LibraryBrowser::allTracks(const std::optional<QString>& folder) {
    // Text and filters still apply; the folder is replaced just for this request, and query_ stays
    // untouched.
    const LibraryQuery all = amended(query_, [&](auto& c) {
        c.folder = folder.value_or(query_.folder);
        c.subfolders = true;
    });
    return guard([&](LibraryStore& store) {
               // A search with limit 0 fetches the count, which then serves as the limit that
               // takes in everything.
               const int total = store.search(all, 0).total;
               std::vector<Track> tracks;
               for (const LibraryItem& item : store.search(all, total).tracks) {
                   tracks.push_back(item.toTrack());
               }
               return tracks;
           })
        .value_or(std::vector<Track>());
}

void LibraryBrowser::startScan(LibraryStore& store) {
    if (root_.isEmpty() || scan_.running) {
        return;
    }
    error_.reset();
    store.startScan();
    // poll does nothing while scan_.running is false, so the status has to be read right after the
    // start.
    scan_ = store.scanStatus();
    lastRefresh_ = clock_();
}

void LibraryBrowser::rescan() {
    guard([&](LibraryStore& store) { startScan(store); });
    emit changed();
}

void LibraryBrowser::cancelScan() {
    // Otherwise poll would apply the waiting folder once the cancelled scan has ended.
    pendingRoot_.reset();
    guard([](LibraryStore& store) { store.cancelScan(); });
    emit changed();
}

void LibraryBrowser::setRoot(const QString& folder) {
    if (store_ == nullptr) {
        return;
    }
    if (scan_.running) {
        // The switch waits until poll sees the scan end. A second call before that replaces the
        // waiting folder.
        pendingRoot_ = folder;
        guard([](LibraryStore& store) { store.cancelScan(); });
        emit changed();
        return;
    }
    applyRoot(folder);
}

void LibraryBrowser::applyRoot(const QString& folder) {
    guard([&](LibraryStore& store) {
        // Choosing the current folder again just starts a scan and keeps the open folder.
        if (folder != root_) {
            store.setRoot(folder);
            root_ = store.root();
            // The open folder is a path below the old root and means nothing under the new one.
            query_ = amended(query_, [](auto& c) { c.folder = QString(); });
        }
        startScan(store);
    });
    search();
}

void LibraryBrowser::poll() {
    if (store_ == nullptr || !scan_.running) {
        return;
    }
    scan_ = store_->scanStatus();
    if (scan_.running) {
        const auto now = clock_();
        // Between refreshes listeners are told of the scan's progress without a new search.
        if (now - lastRefresh_ < refreshInterval) {
            emit changed();
            return;
        }
        lastRefresh_ = now;
        search(true);
        return;
    }
    if (scan_.error) {
        error_ = scan_.error;
    }
    // Takes the folder and clears the member in one step, so it is applied once.
    if (std::optional<QString> pending = std::exchange(pendingRoot_, std::nullopt)) {
        applyRoot(*pending);
    } else {
        search(true);
    }
}

void LibraryBrowser::dispose() {
    debounce_.stop();
    // Drops every receiver of changed, so later emits reach none of them.
    disconnect(this, &LibraryBrowser::changed, nullptr, nullptr);
}
