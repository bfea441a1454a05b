#pragma once

#include "CoreException.h"
#include "LibraryStore.h"
#include "SettingsStore.h"

#include <array>
#include <cstddef>
#include <memory>

// The media library of the engine library behind LibraryStore and SettingsStore: one library handle
// with its exports bound by name.
class FfiLibraryStore : public LibraryStore, public SettingsStore {
    struct Exports;
    struct LibraryCloser {
        void (*close)(void*);
        void operator()(void* handle) const { close(handle); }
    };
    using Library = std::unique_ptr<void, LibraryCloser>;

public:
    // Loads the engine library and opens the default database. Throws CoreException "impossibile
    // aprire il database della libreria" when the library cannot open it, and the loader's
    // std::runtime_error when the engine library or an export is missing.
    static std::unique_ptr<FfiLibraryStore> open();
    // The database file open() tries, to name it when it fails.
    static QString defaultDatabase();
    // Made by open(): the exports are bound and the library is open.
    FfiLibraryStore(std::unique_ptr<Exports> exports, Library library);
    ~FfiLibraryStore() override;

    QString root() override;
    void setRoot(const QString& path) override;
    void startScan() override;
    void cancelScan() override;
    ScanStatus scanStatus() override;
    LibraryPage search(const LibraryQuery& query, int limit, int offset = 0) override;
    LibraryFacets facets(const LibraryQuery& query) override;
    std::vector<LibraryFacet> folders(const LibraryQuery& query) override;
    std::optional<LibraryItem> track(const QString& ref) override;
    std::vector<PlaylistInfo> playlists() override;
    std::int64_t createPlaylist(const QString& name) override;
    void renamePlaylist(std::int64_t id, const QString& name) override;
    void deletePlaylist(std::int64_t id) override;
    std::int64_t queueId() override;
    std::vector<Track> entries(std::int64_t id) override;
    void setEntries(std::int64_t id, const std::vector<Track>& tracks) override;
    PlaylistImport importPlaylist(const QString& path) override;
    void exportPlaylist(std::int64_t id, const QString& path) override;
    QString setting(const QString& key) override;
    void setSetting(const QString& key, const QString& value) override;
    void dispose() override;

private:
    CoreException error() const;
    // A query's text, or its failure thrown.
    const char* answered(const char* result) const;
    std::int64_t check(std::int64_t result) const;

    std::unique_ptr<Exports> exports_;
    Library library_;
    alignas(4) std::array<std::byte, 32> scanStatus_{};
};
