#include "FfiLibraryStore.h"

#include "CoreLibrary.h"
#include "JsonFields.h"
#include "RecordField.h"

struct FfiLibraryStore::Exports {
    using Query = const char*(void*, const char*, const char*, const char*, const char*);

    explicit Exports(const CoreLibrary& library)
        : lastError(library.bind<const char*(void*)>("qz_library_last_error")),
          root(library.bind<const char*(void*)>("qz_library_root")),
          setRoot(library.bind<std::int32_t(void*, const char*)>("qz_library_set_root")),
          scan(library.bind<std::int32_t(void*)>("qz_library_scan")),
          cancelScan(library.bind<void(void*)>("qz_library_cancel_scan")),
          scanStatus(library.bind<void(void*, void*)>("qz_library_scan_status")),
          search(library.bind<const char*(void*, const char*, const char*, const char*, const char*, std::int32_t,
                                          std::int32_t, std::int32_t)>("qz_library_search")),
          facets(library.bind<Query>("qz_library_facets")), folders(library.bind<Query>("qz_library_folders")),
          track(library.bind<const char*(void*, const char*)>("qz_library_track")),
          playlists(library.bind<const char*(void*)>("qz_library_playlists")),
          playlistCreate(library.bind<std::int64_t(void*, const char*)>("qz_library_playlist_create")),
          playlistRename(library.bind<std::int32_t(void*, std::int64_t, const char*)>("qz_library_playlist_rename")),
          playlistDelete(library.bind<std::int32_t(void*, std::int64_t)>("qz_library_playlist_delete")),
          queue(library.bind<std::int64_t(void*)>("qz_library_queue")),
          playlistEntries(library.bind<const char*(void*, std::int64_t)>("qz_library_playlist_entries")),
          playlistSetEntries(
              library.bind<std::int32_t(void*, std::int64_t, const char*)>("qz_library_playlist_set_entries")),
          playlistImport(library.bind<const char*(void*, const char*)>("qz_library_playlist_import")),
          playlistExport(library.bind<std::int32_t(void*, std::int64_t, const char*)>("qz_library_playlist_export")),
          setting(library.bind<const char*(void*, const char*)>("qz_library_setting")),
          setSetting(library.bind<std::int32_t(void*, const char*, const char*)>("qz_library_set_setting")) {}

    const char* (*lastError)(void*);
    const char* (*root)(void*);
    std::int32_t (*setRoot)(void*, const char*);
    std::int32_t (*scan)(void*);
    void (*cancelScan)(void*);
    void (*scanStatus)(void*, void*);
    const char* (*search)(void*, const char*, const char*, const char*, const char*, std::int32_t, std::int32_t,
                          std::int32_t);
    Query* facets;
    Query* folders;
    const char* (*track)(void*, const char*);
    const char* (*playlists)(void*);
    std::int64_t (*playlistCreate)(void*, const char*);
    std::int32_t (*playlistRename)(void*, std::int64_t, const char*);
    std::int32_t (*playlistDelete)(void*, std::int64_t);
    std::int64_t (*queue)(void*);
    const char* (*playlistEntries)(void*, std::int64_t);
    std::int32_t (*playlistSetEntries)(void*, std::int64_t, const char*);
    const char* (*playlistImport)(void*, const char*);
    std::int32_t (*playlistExport)(void*, std::int64_t, const char*);
    const char* (*setting)(void*, const char*);
    std::int32_t (*setSetting)(void*, const char*, const char*);
};

namespace {

// The query's four texts as the library reads them: the sets joined by line feeds.
struct QueryTexts {
    explicit QueryTexts(const LibraryQuery& query)
        : text(query.text.toUtf8()), platforms(query.platforms.join('\n').toUtf8()),
          formats(query.formats.join('\n').toUtf8()), folder(query.folder.toUtf8()) {}

    QByteArray text;
    QByteArray platforms;
    QByteArray formats;
    QByteArray folder;
};

QString entryField(QString text) {
    return text.replace('\t', ' ').replace('\n', ' ');
}

// Per track the subsong (or nothing), a tab, the reference, a tab and the name; tabs and line feeds
// inside the texts become spaces so that each track stays one line of three fields.
QString entryLines(const std::vector<Track>& tracks) {
    QStringList lines;
    for (const Track& track : tracks) {
        const QString subsong = track.subsong ? QString::number(*track.subsong) : QString();
        lines.append(subsong + '\t' + entryField(track.ref) + '\t' + entryField(track.name));
    }
    return lines.join('\n');
}

} // namespace

std::unique_ptr<FfiLibraryStore> FfiLibraryStore::open() {
    const CoreLibrary& library = loadCoreLibrary();
    void* handle = library.bind<void*(const char*)>("qz_library_open")(nullptr);
    if (handle == nullptr) {
        throw CoreException(QStringLiteral("impossibile aprire il database della libreria"));
    }
    // Owned from here on, so that an export missing further down closes the database again.
    Library owned(handle, LibraryCloser{library.bind<void(void*)>("qz_library_close")});
    return std::make_unique<FfiLibraryStore>(std::make_unique<Exports>(library), std::move(owned));
}

QString FfiLibraryStore::defaultDatabase() {
    return jsonfields::text(loadCoreLibrary().bind<const char*()>("qz_library_default_database")());
}

FfiLibraryStore::FfiLibraryStore(std::unique_ptr<Exports> exports, Library library)
    : exports_(std::move(exports)), library_(std::move(library)) {}

FfiLibraryStore::~FfiLibraryStore() = default;

CoreException FfiLibraryStore::error() const {
    return CoreException(jsonfields::text(exports_->lastError(library_.get())));
}

const char* FfiLibraryStore::answered(const char* result) const {
    if (result == nullptr) {
        throw error();
    }
    return result;
}

std::int64_t FfiLibraryStore::check(std::int64_t result) const {
    if (result < 0) {
        throw error();
    }
    return result;
}

QString FfiLibraryStore::root() {
    return jsonfields::text(exports_->root(library_.get()));
}

void FfiLibraryStore::setRoot(const QString& path) {
    check(exports_->setRoot(library_.get(), path.toUtf8().constData()));
}

void FfiLibraryStore::startScan() {
    check(exports_->scan(library_.get()));
}

void FfiLibraryStore::cancelScan() {
    exports_->cancelScan(library_.get());
}

ScanStatus FfiLibraryStore::scanStatus() {
    exports_->scanStatus(library_.get(), scanStatus_.data());
    ScanStatus status;
    status.running = recordField<std::int32_t>(scanStatus_, 0) != 0;
    status.counting = recordField<std::int32_t>(scanStatus_, 4) != 0;
    status.total = recordField<std::int32_t>(scanStatus_, 8);
    status.checked = recordField<std::int32_t>(scanStatus_, 12);
    status.changed = recordField<std::int32_t>(scanStatus_, 16);
    status.tracks = recordField<std::int32_t>(scanStatus_, 20);
    if (recordField<std::int32_t>(scanStatus_, 28) != 0) {
        // The library has just copied the scan's message into its last error.
        status.error = jsonfields::text(exports_->lastError(library_.get()));
    }
    return status;
}

LibraryPage FfiLibraryStore::search(const LibraryQuery& query, int limit, int offset) {
    const QueryTexts texts(query);
    const char* result =
        exports_->search(library_.get(), texts.text.constData(), texts.platforms.constData(), texts.formats.constData(),
                         texts.folder.constData(), query.subfolders ? 1 : 0, offset, limit);
    return LibraryPage::fromJson(jsonfields::parse(answered(result)));
}

LibraryFacets FfiLibraryStore::facets(const LibraryQuery& query) {
    const QueryTexts texts(query);
    const char* result = exports_->facets(library_.get(), texts.text.constData(), texts.platforms.constData(),
                                          texts.formats.constData(), texts.folder.constData());
    return LibraryFacets::fromJson(jsonfields::parse(answered(result)));
}

std::vector<LibraryFacet> FfiLibraryStore::folders(const LibraryQuery& query) {
    const QueryTexts texts(query);
    const char* result = exports_->folders(library_.get(), texts.text.constData(), texts.platforms.constData(),
                                           texts.formats.constData(), texts.folder.constData());
    std::vector<LibraryFacet> list;
    for (const auto& element : jsonfields::parseArray(answered(result))) {
        const auto& folder = jsonfields::requireObject(element);
        QString name = jsonfields::requireText(folder, "name");
        list.push_back({name, name, jsonfields::requireInt(folder, "count")});
    }
    return list;
}

std::optional<LibraryItem> FfiLibraryStore::track(const QString& ref) {
    const char* result = exports_->track(library_.get(), ref.toUtf8().constData());
    if (result == nullptr || *result == '\0') {
        return std::nullopt;
    }
    return LibraryItem::fromJson(jsonfields::parse(result));
}

std::vector<PlaylistInfo> FfiLibraryStore::playlists() {
    const char* result = exports_->playlists(library_.get());
    if (result == nullptr) {
        throw error();
    }
    std::vector<PlaylistInfo> list;
    for (const auto& element : jsonfields::parseArray(result)) {
        list.push_back(PlaylistInfo::fromJson(element));
    }
    return list;
}

std::int64_t FfiLibraryStore::createPlaylist(const QString& name) {
    return check(exports_->playlistCreate(library_.get(), name.toUtf8().constData()));
}

void FfiLibraryStore::renamePlaylist(std::int64_t id, const QString& name) {
    check(exports_->playlistRename(library_.get(), id, name.toUtf8().constData()));
}

void FfiLibraryStore::deletePlaylist(std::int64_t id) {
    check(exports_->playlistDelete(library_.get(), id));
}

std::int64_t FfiLibraryStore::queueId() {
    return check(exports_->queue(library_.get()));
}

std::vector<Track> FfiLibraryStore::entries(std::int64_t id) {
    const char* result = exports_->playlistEntries(library_.get(), id);
    if (result == nullptr) {
        throw error();
    }
    std::vector<Track> list;
    for (const auto& element : jsonfields::parseArray(result)) {
        list.push_back(Track::fromEntryJson(element));
    }
    return list;
}

void FfiLibraryStore::setEntries(std::int64_t id, const std::vector<Track>& tracks) {
    check(exports_->playlistSetEntries(library_.get(), id, entryLines(tracks).toUtf8().constData()));
}

PlaylistImport FfiLibraryStore::importPlaylist(const QString& path) {
    const char* result = exports_->playlistImport(library_.get(), path.toUtf8().constData());
    if (result == nullptr) {
        throw error();
    }
    return PlaylistImport::fromJson(jsonfields::parse(result));
}

void FfiLibraryStore::exportPlaylist(std::int64_t id, const QString& path) {
    check(exports_->playlistExport(library_.get(), id, path.toUtf8().constData()));
}

QString FfiLibraryStore::setting(const QString& key) {
    return jsonfields::text(exports_->setting(library_.get(), key.toUtf8().constData()));
}

void FfiLibraryStore::setSetting(const QString& key, const QString& value) {
    check(exports_->setSetting(library_.get(), key.toUtf8().constData(), value.toUtf8().constData()));
}

void FfiLibraryStore::dispose() {
    library_.reset();
}
