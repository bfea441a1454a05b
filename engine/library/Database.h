#pragma once

#include "library/LibraryTrack.h"

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The library's SQLite routines. Every failure is a runtime error "database della libreria: "
// followed by SQLite's message; every value reaches SQL as a bound parameter.
namespace qz {

struct CloseConnection {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

std::runtime_error databaseError(sqlite3* db);

// Runs statements that return no rows.
void exec(sqlite3* db, const char* sql);

// Runs work inside "BEGIN IMMEDIATE" ... "COMMIT", rolling back when anything inside throws.
template <typename Work> void transaction(sqlite3* db, Work&& work) {
    exec(db, "BEGIN IMMEDIATE");
    try {
        work();
        exec(db, "COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// One prepared statement, finalised with the object. Parameters count from 1, columns from 0.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql);

    // True when a row is ready, false when done.
    bool step();
    // Makes the statement ready for its next use with fresh bindings.
    void reset();

    void bindText(int index, std::string_view value);
    void bindInt(int index, std::int64_t value);
    void bindNull(int index);
    void bindDuration(int index, const std::optional<double>& seconds);

    bool isNull(int column) const;
    std::string text(int column) const;      // the stored bytes; NULL gives the empty text
    std::string_view view(int column) const; // the same, valid until the next step or reset
    std::int64_t integer(int column) const;
    std::optional<double> duration(int column) const; // NULL gives none

private:
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, Finalize> statement_;
};

// Opens (creating when missing) with WAL, NORMAL sync, foreign keys and a 10 s busy timeout.
Connection openDatabase(const std::filesystem::path& path);

// The page cache for reading the whole tracks table once. The table is larger than the usual cache,
// so a scan through that would allocate a page for every page it reads only to evict it again before
// the end; a small cache reuses the same few pages.
constexpr const char* scanCacheSize = "PRAGMA cache_size = -2048";

std::string readSetting(sqlite3* db, std::string_view key);
void writeSetting(sqlite3* db, std::string_view key, std::string_view value);

// The fourteen columns of tracks in their fixed order, each with the prefix ("t." or nothing).
std::string trackColumns(std::string_view prefix);
// Binds the fourteen track values, in column order, to parameters 1 to 14.
void bindTrack(Statement& statement, const LibraryTrack& track);
// Reads the fourteen track columns of the current row starting at column first.
LibraryTrack readTrack(const Statement& statement, int first);

} // namespace qz
