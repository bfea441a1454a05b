#include "library/Library.h"

#include "library/M3u.h"

#include "core/Text.h"
#include "core/TrackList.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <utility>

namespace qz {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t schemaVersion = 2;

constexpr const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS files (
    path TEXT PRIMARY KEY,
    size INTEGER NOT NULL,
    mtime INTEGER NOT NULL,
    scan INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS tracks (
    ref TEXT PRIMARY KEY,
    file TEXT NOT NULL REFERENCES files(path) ON DELETE CASCADE,
    entry TEXT NOT NULL,
    name TEXT NOT NULL,
    folder TEXT NOT NULL,
    backend TEXT NOT NULL,
    format TEXT NOT NULL,
    player TEXT NOT NULL,
    platform TEXT NOT NULL,
    title TEXT NOT NULL,
    author TEXT NOT NULL,
    subsongs INTEGER NOT NULL,
    start_subsong INTEGER NOT NULL,
    duration REAL
);
CREATE INDEX IF NOT EXISTS tracks_file ON tracks (file);
CREATE INDEX IF NOT EXISTS tracks_platform ON tracks (platform);
CREATE INDEX IF NOT EXISTS tracks_format ON tracks (format);
CREATE INDEX IF NOT EXISTS tracks_order ON tracks (folder COLLATE NOCASE, name COLLATE NOCASE);
CREATE TABLE IF NOT EXISTS subsongs (
    track TEXT NOT NULL REFERENCES tracks(ref) ON DELETE CASCADE,
    number INTEGER NOT NULL,
    duration REAL,
    PRIMARY KEY (track, number)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS playlists (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    queue INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS playlist_entries (
    playlist INTEGER NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    ref TEXT NOT NULL,
    subsong INTEGER,
    name TEXT NOT NULL,
    PRIMARY KEY (playlist, position)
) WITHOUT ROWID;
)sql";

// The application saves lists as tab-separated lines, one entry a line: a reference holding a tab or
// a line feed, or a name holding a line feed, would come back as another path.
void requireLineSafe(const PlaylistEntry& entry) {
    if (entry.ref.find_first_of("\t\n") != std::string::npos || entry.name.find('\n') != std::string::npos) {
        throw std::runtime_error("percorso con tabulazione o a capo, non utilizzabile in una playlist: " +
                                 shortened(entry.ref));
    }
}

// The folder that relative M3U locations are written against and read from.
fs::path m3uBase(const fs::path& path) {
    const fs::path parent = fs::absolute(path).parent_path();
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(parent, error);
    return error ? parent : canonical;
}

std::string fileNameText(const fs::path& path) {
    return shortened(path.filename().string());
}

// The file an M3U location names and the entry inside it when it is an archive member, or none when
// no such file is there or the location cannot even be looked up (a name part longer than the file
// system allows): either way the entry is missing, and the rest of the list still counts.
std::optional<std::pair<fs::path, std::string>> findListed(const std::string& location) {
    try {
        auto found = splitArchivePath(location);
        std::error_code error;
        if (!fs::is_regular_file(fs::status(found.first, error)) && location.find('\\') != std::string::npos) {
            // Written by a player on Windows: backslashes separate its folders.
            std::string slashed = location;
            std::replace(slashed.begin(), slashed.end(), '\\', '/');
            found = splitArchivePath(pathToText(textToPath(slashed).lexically_normal()));
        }
        if (!fs::is_regular_file(fs::status(found.first, error)) || error) {
            return std::nullopt;
        }
        return found;
    } catch (const fs::filesystem_error&) {
        return std::nullopt;
    }
}

} // namespace

fs::path Library::defaultPath() {
    const char* appData = std::getenv("APPDATA");
    fs::path folder;
    if (appData != nullptr && *appData != '\0') {
        folder = appData;
    } else if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome != nullptr && *dataHome != '\0') {
        folder = dataHome;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        folder = fs::path(home) / ".local" / "share";
    }
    return folder / "quaverlark" / "library.db";
}

Library::Library(const fs::path& path) : path_(path) {
    std::error_code ignored; // a folder that cannot be made shows up as SQLite's own message
    if (path_.has_parent_path()) {
        fs::create_directories(path_.parent_path(), ignored);
    }
    db_ = openDatabase(path_);
    Statement version(db_.get(), "PRAGMA user_version");
    const std::int64_t stored = version.step() ? version.integer(0) : 0;
    if (stored > schemaVersion) {
        throw std::runtime_error("database della libreria di una versione più recente di quaverlark");
    }
    exec(db_.get(), schema);
    // Only when needed: a write makes every other open library read its index again.
    if (stored < schemaVersion) {
        exec(db_.get(), "PRAGMA user_version = 2");
    }
    {
        Statement dataVersion(db_.get(), "PRAGMA data_version");
        preloadVersion_ = dataVersion.step() ? dataVersion.integer(0) : 0;
    }
    preloaded_ = std::async(std::launch::async, [path = path_] {
        const Connection db = openDatabase(path);
        exec(db.get(), scanCacheSize);
        TrackIndex index;
        index.load(db.get());
        return index;
    });
    // The preloaded index stands in for the first reading, as of this data version.
    reloadIndex_ = false;
    indexVersion_ = preloadVersion_;
}

std::string Library::setting(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return readSetting(db_.get(), key);
}

void Library::setSetting(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    writeSetting(db_.get(), key, value);
}

fs::path Library::root() const {
    return fs::path(setting("root"));
}

void Library::setRoot(const fs::path& path) {
    fs::path chosen = path;
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (!error) {
        const fs::path canonical = fs::weakly_canonical(absolute, error);
        if (!error) {
            chosen = canonical;
        }
    }
    // "music/sub/.." normalises to "music/", which compares unequal to "music" and would empty the index.
    if (!chosen.has_filename() && chosen.has_relative_path()) {
        chosen = chosen.parent_path();
    }
    if (chosen == root()) {
        return;
    }
    std::lock_guard lock(mutex_);
    transaction(db_.get(), [&] {
        exec(db_.get(), "DELETE FROM files");
        writeSetting(db_.get(), "root", chosen.string());
    });
    // The main connection's own writes leave its data version as it was.
    std::lock_guard changes(changesMutex_);
    reloadIndex_ = true;
}

std::optional<LibraryTrack> Library::track(std::string_view ref) const {
    std::lock_guard lock(mutex_);
    Statement select(db_.get(), "SELECT " + trackColumns("") + " FROM tracks WHERE ref = ?");
    select.bindText(1, ref);
    if (!select.step()) {
        return std::nullopt;
    }
    return readTrack(select, 0);
}

std::vector<std::optional<double>> Library::subsongDurations(std::string_view ref) const {
    std::lock_guard lock(mutex_);
    Statement select(db_.get(), "SELECT number, duration FROM subsongs WHERE track = ? ORDER BY number");
    select.bindText(1, ref);
    std::vector<std::optional<double>> durations;
    while (select.step()) {
        const auto number = static_cast<std::size_t>(select.integer(0));
        if (number >= durations.size()) {
            durations.resize(number + 1);
        }
        durations[number] = select.duration(1);
    }
    return durations;
}

void Library::requirePlaylist(std::int64_t id) const {
    Statement select(db_.get(), "SELECT 1 FROM playlists WHERE id = ?");
    select.bindInt(1, id);
    if (!select.step()) {
        throw std::runtime_error("playlist inesistente");
    }
}

std::vector<PlaylistRow> Library::playlists() const {
    std::lock_guard lock(mutex_);
    Statement select(db_.get(), "SELECT p.id, p.name, (SELECT COUNT(*) FROM playlist_entries e "
                                "WHERE e.playlist = p.id) FROM playlists p WHERE p.queue = 0 ORDER BY p.id");
    std::vector<PlaylistRow> rows;
    while (select.step()) {
        rows.push_back({select.integer(0), select.text(1), static_cast<std::int32_t>(select.integer(2))});
    }
    return rows;
}

std::int64_t Library::createPlaylist(std::string_view name) {
    std::lock_guard lock(mutex_);
    Statement insert(db_.get(), "INSERT INTO playlists (name) VALUES (?)");
    insert.bindText(1, name);
    insert.step();
    return sqlite3_last_insert_rowid(db_.get());
}

void Library::renamePlaylist(std::int64_t id, std::string_view name) {
    std::lock_guard lock(mutex_);
    Statement update(db_.get(), "UPDATE playlists SET name = ? WHERE id = ? AND queue = 0");
    update.bindText(1, name);
    update.bindInt(2, id);
    update.step();
    if (sqlite3_changes(db_.get()) == 0) {
        throw std::runtime_error("playlist inesistente");
    }
}

void Library::deletePlaylist(std::int64_t id) {
    std::lock_guard lock(mutex_);
    Statement remove(db_.get(), "DELETE FROM playlists WHERE id = ? AND queue = 0");
    remove.bindInt(1, id);
    remove.step();
    if (sqlite3_changes(db_.get()) == 0) {
        throw std::runtime_error("playlist inesistente");
    }
}

std::int64_t Library::queue() {
    std::lock_guard lock(mutex_);
    Statement select(db_.get(), "SELECT id FROM playlists WHERE queue = 1");
    if (select.step()) {
        return select.integer(0);
    }
    exec(db_.get(), "INSERT INTO playlists (name, queue) VALUES ('', 1)");
    return sqlite3_last_insert_rowid(db_.get());
}

std::vector<PlaylistEntry> Library::playlistEntries(std::int64_t id) const {
    std::lock_guard lock(mutex_);
    requirePlaylist(id);
    Statement select(db_.get(), "SELECT e.ref, e.subsong, e.name, " + trackColumns("t.") +
                                    " FROM playlist_entries e LEFT JOIN tracks t ON t.ref = e.ref"
                                    " WHERE e.playlist = ? ORDER BY e.position");
    select.bindInt(1, id);
    std::vector<PlaylistEntry> entries;
    while (select.step()) {
        PlaylistEntry entry;
        entry.ref = select.text(0);
        if (!select.isNull(1)) {
            entry.subsong = static_cast<std::int32_t>(select.integer(1));
        }
        entry.name = select.text(2);
        if (!select.text(3).empty()) {
            entry.track = readTrack(select, 3);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

void Library::setPlaylistEntries(std::int64_t id, const std::vector<PlaylistEntry>& entries) {
    for (const PlaylistEntry& entry : entries) {
        requireLineSafe(entry);
    }
    std::lock_guard lock(mutex_);
    requirePlaylist(id);
    transaction(db_.get(), [&] {
        Statement clear(db_.get(), "DELETE FROM playlist_entries WHERE playlist = ?");
        clear.bindInt(1, id);
        clear.step();
        Statement insert(
            db_.get(), "INSERT INTO playlist_entries (playlist, position, ref, subsong, name) VALUES (?, ?, ?, ?, ?)");
        std::set<std::pair<std::string, std::optional<std::int32_t>>> seen;
        std::int64_t position = 0;
        for (const PlaylistEntry& entry : entries) {
            if (!seen.emplace(entry.ref, entry.subsong).second) {
                continue;
            }
            insert.bindInt(1, id);
            insert.bindInt(2, position++);
            insert.bindText(3, entry.ref);
            if (entry.subsong) {
                insert.bindInt(4, *entry.subsong);
            } else {
                insert.bindNull(4);
            }
            insert.bindText(5, entry.name);
            insert.step();
            insert.reset();
        }
    });
}

void Library::exportM3u(std::int64_t id, const fs::path& path) const {
    M3uPlaylist playlist;
    {
        std::lock_guard lock(mutex_);
        // A missing playlist fails in playlistEntries, before anything is written.
        Statement select(db_.get(), "SELECT name FROM playlists WHERE id = ? AND queue = 0");
        select.bindInt(1, id);
        if (select.step()) {
            playlist.name = select.text(0);
        }
    }
    for (const PlaylistEntry& entry : playlistEntries(id)) {
        M3uEntry line;
        line.location = entry.ref;
        line.subsong = entry.subsong;
        line.title = textToUtf8(fileNameText(textToPath(entry.ref)));
        if (entry.track) {
            const LibraryTrack& track = *entry.track;
            if (!track.title.empty()) {
                line.title = track.author.empty() ? track.title : track.author + " - " + track.title;
            }
            if (entry.subsong) {
                const auto durations = subsongDurations(entry.ref);
                if (*entry.subsong >= 0 && static_cast<std::size_t>(*entry.subsong) < durations.size()) {
                    line.duration = durations[static_cast<std::size_t>(*entry.subsong)];
                }
            } else if (track.subsongs == 1) {
                line.duration = track.duration;
            } else if (track.subsongs > 1) {
                const auto durations = subsongDurations(entry.ref);
                if (durations.size() == static_cast<std::size_t>(track.subsongs)) {
                    double sum = 0;
                    bool known = true;
                    for (const auto& duration : durations) {
                        known = known && duration.has_value();
                        sum += duration.value_or(0);
                    }
                    if (known) {
                        line.duration = sum;
                    }
                }
            }
        }
        playlist.entries.push_back(std::move(line));
    }
    const std::string text = formatM3u(playlist, m3uBase(path));
    // Written beside the target and renamed over it once whole: a full disk must leave neither a cut
    // playlist nor a cut copy of the one it was to replace.
    fs::path partial = path;
    partial += ".part";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (out) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
    }
    std::error_code renameError;
    if (out) {
        fs::rename(partial, path, renameError);
    }
    if (!out || renameError) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw std::runtime_error("impossibile scrivere " + fileNameText(path));
    }
}

M3uImportResult Library::importM3u(const fs::path& path) {
    // A folder opens as a stream and fails only when read, and a FIFO would block.
    std::error_code statusError;
    std::ifstream in;
    if (fs::is_regular_file(fs::status(path, statusError))) {
        in.open(path, std::ios::binary);
    }
    std::string bytes;
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        in.setstate(std::ios::badbit);
    }
    if (!in.is_open() || in.bad()) {
        throw std::runtime_error("impossibile leggere " + fileNameText(path));
    }
    const M3uPlaylist playlist = parseM3u(bytes, m3uBase(path));

    M3uImportResult result;
    result.missing = playlist.skipped;
    std::vector<PlaylistEntry> kept;
    std::set<std::pair<std::string, std::optional<std::int32_t>>> seen;
    for (const M3uEntry& line : playlist.entries) {
        auto found = findListed(line.location);
        if (!found) {
            ++result.missing;
            continue;
        }
        auto& [file, inner] = *found;
        std::error_code error;
        fs::path canonical = fs::weakly_canonical(file, error);
        if (!error) {
            file = std::move(canonical);
        }
        PlaylistEntry entry;
        entry.ref = pathToText(file);
        entry.name = file.string();
        if (!inner.empty()) {
            entry.ref += "/" + inner;
            entry.name += " > " + inner;
        }
        entry.subsong = line.subsong;
        if (seen.emplace(entry.ref, entry.subsong).second) {
            requireLineSafe(entry);
            kept.push_back(std::move(entry));
        }
    }
    if (kept.empty()) {
        throw std::runtime_error("nessun brano di " + fileNameText(path) + " si trova su questo computer");
    }
    result.name = playlist.name.empty() ? path.stem().string() : playlist.name;
    result.id = createPlaylist(result.name);
    setPlaylistEntries(result.id, kept);
    result.count = static_cast<std::int32_t>(kept.size());
    return result;
}

} // namespace qz
