#include "library/Database.h"

#include <array>

namespace qz {

std::runtime_error databaseError(sqlite3* db) {
    return std::runtime_error(std::string("database della libreria: ") + sqlite3_errmsg(db));
}

void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw databaseError(db);
    }
}

Statement::Statement(sqlite3* db, const std::string& sql) : db_(db) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size() + 1), &raw, nullptr);
    statement_.reset(raw);
    if (rc != SQLITE_OK) {
        throw databaseError(db);
    }
}

bool Statement::step() {
    const int rc = sqlite3_step(statement_.get());
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    throw databaseError(db_);
}

void Statement::reset() {
    sqlite3_reset(statement_.get());
    sqlite3_clear_bindings(statement_.get());
}

void Statement::bindText(int index, std::string_view value) {
    // A zero-length text must still be a text, not NULL: SQLite takes a null pointer as NULL.
    const char* data = value.data() != nullptr ? value.data() : "";
    if (sqlite3_bind_text64(statement_.get(), index, data, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
        throw databaseError(db_);
    }
}

void Statement::bindInt(int index, std::int64_t value) {
    if (sqlite3_bind_int64(statement_.get(), index, value) != SQLITE_OK) {
        throw databaseError(db_);
    }
}

void Statement::bindNull(int index) {
    if (sqlite3_bind_null(statement_.get(), index) != SQLITE_OK) {
        throw databaseError(db_);
    }
}

void Statement::bindDuration(int index, const std::optional<double>& seconds) {
    if (!seconds) {
        bindNull(index);
    } else if (sqlite3_bind_double(statement_.get(), index, *seconds) != SQLITE_OK) {
        throw databaseError(db_);
    }
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

std::string Statement::text(int column) const {
    return std::string(view(column));
}

std::string_view Statement::view(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), column));
    if (data == nullptr) {
        return {};
    }
    return std::string_view(data, static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column)));
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(statement_.get(), column);
}

std::optional<double> Statement::duration(int column) const {
    if (isNull(column)) {
        return std::nullopt;
    }
    return sqlite3_column_double(statement_.get(), column);
}

Connection openDatabase(const std::filesystem::path& path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.string().c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Connection db(raw);
    if (rc != SQLITE_OK) {
        if (!db) {
            throw std::runtime_error("database della libreria: memoria esaurita");
        }
        throw databaseError(db.get());
    }
    sqlite3_busy_timeout(db.get(), 10000);
    exec(db.get(), "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;");
    // Searches and facets walk the whole tracks table or an index of it; SQLite's default 2 MB cache
    // would read a large library back from the file on every call.
    exec(db.get(), "PRAGMA cache_size = -65536");
    return db;
}

std::string readSetting(sqlite3* db, std::string_view key) {
    Statement select(db, "SELECT value FROM settings WHERE key = ?");
    select.bindText(1, key);
    return select.step() ? select.text(0) : std::string();
}

void writeSetting(sqlite3* db, std::string_view key, std::string_view value) {
    Statement upsert(db, "INSERT INTO settings (key, value) VALUES (?, ?) "
                         "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    upsert.bindText(1, key);
    upsert.bindText(2, value);
    upsert.step();
}

std::string trackColumns(std::string_view prefix) {
    static constexpr std::array<std::string_view, 14> columns = {
        "ref",    "file",     "entry", "name",   "folder",   "backend",       "format",
        "player", "platform", "title", "author", "subsongs", "start_subsong", "duration"};
    std::string list;
    for (std::string_view column : columns) {
        if (!list.empty()) {
            list += ", ";
        }
        list += prefix;
        list += column;
    }
    return list;
}

void bindTrack(Statement& statement, const LibraryTrack& track) {
    int index = 0;
    for (const std::string* text : {&track.ref, &track.file, &track.entry, &track.name, &track.folder, &track.backend,
                                    &track.format, &track.player, &track.platform, &track.title, &track.author}) {
        statement.bindText(++index, *text);
    }
    statement.bindInt(++index, track.subsongs);
    statement.bindInt(++index, track.startSubsong);
    statement.bindDuration(++index, track.duration);
}

LibraryTrack readTrack(const Statement& statement, int first) {
    LibraryTrack track;
    int column = first;
    for (std::string* field : {&track.ref, &track.file, &track.entry, &track.name, &track.folder, &track.backend,
                               &track.format, &track.player, &track.platform, &track.title, &track.author}) {
        *field = statement.text(column++);
    }
    track.subsongs = static_cast<std::int32_t>(statement.integer(column++));
    track.startSubsong = static_cast<std::int32_t>(statement.integer(column++));
    track.duration = statement.duration(column);
    return track;
}

} // namespace qz
