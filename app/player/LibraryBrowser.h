#pragma once

#include "Guarded.h"

#include "core/CoreException.h"
#include "core/LibraryFacet.h"
#include "core/LibraryFacets.h"
#include "core/LibraryItem.h"
#include "core/LibraryQuery.h"
#include "core/LibraryStore.h"
#include "core/ScanStatus.h"
#include "core/Track.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The state behind both skins' library pages: the library folder and its scan, the query, the
// subfolders of the folder being browsed, the loaded rows and their total, and the platform and format
// counts. Without a query filter it browses (the folder's own tracks and its subfolders); with one it
// searches the folder and everything under it. It emits changed() after each change. UI thread only;
// the scan runs on the library's thread and is only polled here.
class LibraryBrowser : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr int pageSize = 200;
    static constexpr std::chrono::milliseconds debounceDelay{150};
    // During a scan the rows are refreshed at most this often.
    static constexpr std::chrono::microseconds refreshInterval{1'000'000};

    // Without a store every operation does nothing but notify where it would.
    explicit LibraryBrowser(LibraryStore* store, Clock clock = std::chrono::steady_clock::now,
                            QObject* parent = nullptr);

    LibraryStore* store() const { return store_; }
    // The library's own form of its folder; empty when none is chosen.
    const QString& root() const { return root_; }
    const ScanStatus& scan() const { return scan_; }
    const LibraryQuery& query() const { return query_; }
    // Subfolders of the query's folder, only while browsing.
    const std::vector<LibraryFacet>& folders() const { return folders_; }
    const std::vector<LibraryItem>& items() const { return items_; }
    int total() const { return total_; }
    const LibraryFacets& facets() const { return facets_; }
    // The last library failure, cleared when a scan starts.
    const std::optional<QString>& error() const { return error_; }
    // The last search failed: there are no rows and no counts to show, only the error.
    bool searchFailed() const { return searchFailed_; }
    // The search of a typed text, waiting for the typing to stop.
    const QTimer& debounce() const { return debounce_; }
    const std::optional<QString>& pendingRoot() const { return pendingRoot_; }

    bool browsing() const { return !query_.filtered(); }
    // The query of the rows: subfolders only while searching.
    LibraryQuery listQuery() const;

    // Reads the root, starts a scan when one is set, and searches.
    void restore();
    // Reloads the subfolders, the first page and the counts. With keepLoaded, as many rows as are
    // loaded now come back.
    void search(bool keepLoaded = false);
    void setText(const QString& text);

    void openFolder(const QString& folder);
    QString subfolderPath(const QString& name) const;
    void openSubfolder(const QString& name);
    // The current folder's components; empty at the root.
    QStringList path() const;

    void toggleFormat(const QString& name);
    void togglePlatform(const QString& id);
    // Each given list replaces the current one.
    void setFilters(std::optional<QStringList> formats, std::optional<QStringList> platforms);
    void clearFilters();
    // Appends the next page while rows are missing.
    void loadMore();

    std::optional<LibraryItem> lookup(const QString& ref);
    // Every track under the folder (the query's own when none is given) that matches the text and
    // filters.
    std::vector<Track> allTracks(const std::optional<QString>& folder = std::nullopt);

    void rescan();
    void cancelScan();
    // While a scan runs the folder waits for it to end.
    void setRoot(const QString& folder);
    // One step of the player's poll: the scan's progress, with a refresh at most once a second.
    void poll();
    void dispose();

signals:
    void changed();

private:
    // Runs a group of library calls; a CoreException ends the group and leaves its text in error.
    template <typename Action> auto guard(Action&& action) {
        return guarded(store_, std::forward<Action>(action), [this](const CoreException& e) { error_ = e.message(); });
    }

    void startScan(LibraryStore& store);
    void applyRoot(const QString& folder);

    LibraryStore* store_;
    Clock clock_;
    QString root_;
    ScanStatus scan_;
    LibraryQuery query_;
    std::vector<LibraryFacet> folders_;
    std::vector<LibraryItem> items_;
    int total_ = 0;
    LibraryFacets facets_;
    std::optional<QString> error_;
    bool searchFailed_ = false;
    QTimer debounce_;
    std::optional<QString> pendingRoot_;
    std::chrono::steady_clock::time_point lastRefresh_{};
};
