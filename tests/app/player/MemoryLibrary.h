#pragma once

#include "core/CoreException.h"
#include "core/LibraryStore.h"
#include "core/SettingsStore.h"

#include <QString>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qz::test {

// A media library held in memory: settings, playlists and the queue as the library keeps them, a list
// of tracks that searches page through, and a scan status the test moves along. Every call is
// recorded by name, and any call named in `failing` throws the library's failure instead.
class MemoryLibrary : public LibraryStore, public SettingsStore {
public:
    // A search as the browser asked for it.
    struct Search {
        LibraryQuery query;
        int limit;
        int offset;
    };

    QString root() override {
        record("root");
        return rootFolder;
    }
    void setRoot(const QString& path) override {
        record("setRoot");
        if (scan.running) {
            throw CoreException("scansione in corso");
        }
        rootFolder = path;
    }
    void startScan() override {
        record("startScan");
        if (scan.running) {
            throw CoreException("scansione già in corso");
        }
        scan = ScanStatus();
        scan.running = true;
        scan.counting = true;
    }
    void cancelScan() override { record("cancelScan"); }
    ScanStatus scanStatus() override {
        record("scanStatus");
        return scan;
    }
    LibraryPage search(const LibraryQuery& query, int limit, int offset = 0) override {
        record("search");
        searches.push_back({query, limit, offset});
        LibraryPage page{static_cast<int>(items.size()), {}};
        for (int i = offset; i < offset + limit && i < static_cast<int>(items.size()); ++i) {
            page.tracks.push_back(items[i]);
        }
        return page;
    }
    LibraryFacets facets(const LibraryQuery& query) override {
        record("facets");
        facetQueries.push_back(query);
        return facetCounts;
    }
    std::vector<LibraryFacet> folders(const LibraryQuery& query) override {
        record("folders");
        folderQueries.push_back(query);
        return subfolders;
    }
    std::optional<LibraryItem> track(const QString& ref) override {
        record("track");
        auto found = std::find_if(items.begin(), items.end(), [&](const LibraryItem& item) { return item.ref == ref; });
        return found == items.end() ? std::nullopt : std::optional(*found);
    }
    std::vector<PlaylistInfo> playlists() override {
        record("playlists");
        std::vector<PlaylistInfo> infos;
        for (const auto& [id, name] : names) {
            infos.push_back({id, name, static_cast<int>(lists[id].size())});
        }
        return infos;
    }
    std::int64_t createPlaylist(const QString& name) override {
        record("createPlaylist");
        names[nextId] = name;
        lists[nextId] = {};
        return nextId++;
    }
    void renamePlaylist(std::int64_t id, const QString& name) override {
        record("renamePlaylist");
        names.at(id) = name;
    }
    void deletePlaylist(std::int64_t id) override {
        record("deletePlaylist");
        names.erase(id);
        lists.erase(id);
    }
    std::int64_t queueId() override {
        record("queueId");
        if (!queue) {
            queue = nextId++;
        }
        return *queue;
    }
    std::vector<Track> entries(std::int64_t id) override {
        record("entries");
        return lists[id];
    }
    void setEntries(std::int64_t id, const std::vector<Track>& tracks) override {
        record("setEntries");
        lists[id] = tracks;
    }
    PlaylistImport importPlaylist(const QString& path) override {
        record("importPlaylist");
        if (unreadable.contains(path)) {
            throw CoreException("impossibile leggere la playlist: " + path);
        }
        const std::int64_t id = createPlaylist(path);
        return {id, path, 2, 1};
    }
    void exportPlaylist(std::int64_t id, const QString& path) override {
        record("exportPlaylist");
        exported.emplace_back(id, path);
    }
    void dispose() override { record("dispose"); }
    QString setting(const QString& key) override {
        record("setting");
        auto found = values.find(key);
        return found == values.end() ? QString() : found->second;
    }
    void setSetting(const QString& key, const QString& value) override {
        record("setSetting");
        values[key] = value;
    }

    // The queue as the library stores it.
    std::vector<Track> savedQueue() { return queue ? lists[*queue] : std::vector<Track>(); }
    int count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }

    std::vector<std::string> calls;
    std::set<std::string> failing;
    std::map<QString, QString> values;
    std::map<std::int64_t, std::vector<Track>> lists;
    std::map<std::int64_t, QString> names;
    std::optional<std::int64_t> queue;
    std::int64_t nextId = 1;
    std::set<QString> unreadable;
    std::vector<std::pair<std::int64_t, QString>> exported;

    QString rootFolder;
    ScanStatus scan;
    std::vector<LibraryItem> items;
    std::vector<LibraryFacet> subfolders;
    LibraryFacets facetCounts;
    std::vector<Search> searches;
    std::vector<LibraryQuery> facetQueries;
    std::vector<LibraryQuery> folderQueries;

private:
    void record(const std::string& call) {
        calls.push_back(call);
        if (failing.contains(call)) {
            throw CoreException("database bloccato");
        }
    }
};

} // namespace qz::test
