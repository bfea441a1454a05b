#include "library/Library.h"

#include "engine/library/LibraryRows.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using qz::test::makeTrack;
using qz::test::RowWriter;
using qz::test::TempDir;

std::vector<std::string> names(sqlite3* db, const char* type) {
    qz::Statement select(db, std::string("SELECT name FROM sqlite_master WHERE type = '") + type +
                                 "' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    std::vector<std::string> result;
    while (select.step()) {
        result.push_back(select.text(0));
    }
    return result;
}

std::int64_t userVersion(sqlite3* db) {
    qz::Statement select(db, "PRAGMA user_version");
    select.step();
    return select.integer(0);
}

std::int64_t count(sqlite3* db, const std::string& table) {
    qz::Statement select(db, "SELECT COUNT(*) FROM " + table);
    select.step();
    return select.integer(0);
}

TEST(LibraryDatabase, CreatesFoldersAndTheWholeSchema) {
    TempDir dir;
    const fs::path path = dir.path() / "a" / "b" / "library.db";
    qz::Library library(path);
    EXPECT_EQ(library.path(), path);
    RowWriter other(path);
    EXPECT_EQ(names(other.db(), "table"),
              (std::vector<std::string>{"files", "playlist_entries", "playlists", "settings", "subsongs", "tracks"}));
    EXPECT_EQ(names(other.db(), "index"),
              (std::vector<std::string>{"tracks_file", "tracks_format", "tracks_order", "tracks_platform"}));
    EXPECT_EQ(userVersion(other.db()), 2);
}

TEST(LibraryDatabase, RefusesANewerVersionUntouched) {
    TempDir dir;
    const fs::path path = dir.path() / "library.db";
    {
        qz::Connection db = qz::openDatabase(path);
        qz::exec(db.get(), "PRAGMA user_version = 3");
    }
    try {
        qz::Library library(path);
        FAIL() << "a newer database was opened";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "database della libreria di una versione più recente di quaverlark");
    }
    qz::Connection db = qz::openDatabase(path);
    EXPECT_TRUE(names(db.get(), "table").empty());
    EXPECT_EQ(userVersion(db.get()), 3);
}

TEST(LibraryDatabase, BringsAnOlderVersionToTwoKeepingItsRows) {
    TempDir dir;
    const fs::path path = dir.path() / "library.db";
    {
        qz::Connection db = qz::openDatabase(path);
        qz::exec(db.get(), "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
                           "INSERT INTO settings VALUES ('app.skin', 'retro'); PRAGMA user_version = 1;");
    }
    qz::Library library(path);
    EXPECT_EQ(library.setting("app.skin"), "retro");
    RowWriter other(path);
    EXPECT_EQ(names(other.db(), "table").size(), 6u);
    EXPECT_EQ(userVersion(other.db()), 2);
}

TEST(LibraryDatabase, FailsWithSqlitesMessageWhenTheFileCannotBeOpened) {
    TempDir dir;
    const fs::path blocker = dir.path() / "file";
    qz::test::writeBytes(blocker, {1});
    try {
        qz::Library library(blocker / "library.db");
        FAIL() << "opened a database below a regular file";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("database della libreria: ", 0), 0u) << error.what();
    }
}

TEST(LibrarySettings, RoundTripAndUpsert) {
    TempDir dir;
    qz::Library library(dir.path() / "library.db");
    EXPECT_EQ(library.setting("app.volume"), "");
    library.setSetting("app.volume", "0.5");
    library.setSetting("app.volume", "0.75");
    library.setSetting("empty", "");
    library.setSetting("text", "caffè \"x\"\n");
    EXPECT_EQ(library.setting("app.volume"), "0.75");
    EXPECT_EQ(library.setting("empty"), "");
    EXPECT_EQ(library.setting("text"), "caffè \"x\"\n");
    RowWriter other(dir.path() / "library.db");
    EXPECT_EQ(count(other.db(), "settings WHERE key = 'app.volume'"), 1);
}

TEST(LibraryDatabase, TwoConnectionsSeeEachOthersCommits) {
    TempDir dir;
    qz::Library library(dir.path() / "library.db");
    RowWriter scan(dir.path() / "library.db");
    qz::writeSetting(scan.db(), "scan", "7");
    EXPECT_EQ(library.setting("scan"), "7");
    library.setSetting("inspector", "2 x");
    EXPECT_EQ(qz::readSetting(scan.db(), "inspector"), "2 x");
}

TEST(LibraryLookups, TrackAndSubsongDurations) {
    TempDir dir;
    qz::Library library(dir.path() / "library.db");
    RowWriter rows(dir.path() / "library.db");
    qz::LibraryTrack timed = makeTrack("/m/a.mod", "m", "A");
    timed.subsongs = 4;
    timed.startSubsong = 1;
    timed.duration = 83.5;
    rows.add(timed, {10.0, 20.0, std::nullopt, 40.0});
    rows.add(makeTrack("/m/b.mod", "m", "B"));
    rows.commit();
    qz::exec(rows.db(), "DELETE FROM subsongs WHERE number = 2");

    const auto track = library.track("/m/a.mod");
    ASSERT_TRUE(track);
    EXPECT_EQ(track->ref, "/m/a.mod");
    EXPECT_EQ(track->name, "a.mod");
    EXPECT_EQ(track->title, "A");
    EXPECT_EQ(track->subsongs, 4);
    EXPECT_EQ(track->startSubsong, 1);
    EXPECT_EQ(track->duration, 83.5);
    EXPECT_EQ(library.subsongDurations("/m/a.mod"),
              (std::vector<std::optional<double>>{10.0, 20.0, std::nullopt, 40.0}));

    const auto untimed = library.track("/m/b.mod");
    ASSERT_TRUE(untimed);
    EXPECT_FALSE(untimed->duration);
    EXPECT_TRUE(library.subsongDurations("/m/b.mod").empty());
    EXPECT_FALSE(library.track("/m/c.mod"));
}

class LibraryRoot : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.path() / "music");
        library.setRoot(dir.path() / "music");
        RowWriter rows(dir.path() / "library.db");
        rows.add(makeTrack("/m/a.mod", "m"), {1.0});
        rows.commit();
        playlist = library.createPlaylist("p");
        library.setPlaylistEntries(playlist, {{"/m/a.mod", std::nullopt, "a", std::nullopt}});
    }

    std::int64_t rows(const std::string& table) {
        RowWriter other(dir.path() / "library.db");
        return count(other.db(), table);
    }

    TempDir dir;
    qz::Library library{dir.path() / "library.db"};
    std::int64_t playlist = 0;
};

TEST_F(LibraryRoot, TheSameRootKeepsTheIndex) {
    library.setRoot(dir.path() / "music" / "sub" / "..");
    EXPECT_EQ(library.root(), dir.path() / "music");
    EXPECT_EQ(rows("tracks"), 1);
}

TEST_F(LibraryRoot, ANewRootEmptiesTheIndexButKeepsPlaylists) {
    library.setRoot(dir.path() / "missing" / "." / "x");
    EXPECT_EQ(library.root(), dir.path() / "missing" / "x");
    EXPECT_EQ(rows("files"), 0);
    EXPECT_EQ(rows("tracks"), 0);
    EXPECT_EQ(rows("subsongs"), 0);
    EXPECT_EQ(rows("playlists"), 1);
    const auto entries = library.playlistEntries(playlist);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].ref, "/m/a.mod");
    EXPECT_FALSE(entries[0].track);
}

TEST_F(LibraryRoot, AFailedRootChangeRollsTheDeletionBack) {
    {
        RowWriter other(dir.path() / "library.db");
        qz::exec(other.db(), "CREATE TRIGGER refuse BEFORE UPDATE ON settings WHEN NEW.key = 'root' "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    try {
        library.setRoot(dir.path() / "other");
        FAIL() << "the root change did not fail";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "database della libreria: refused");
    }
    EXPECT_EQ(library.root(), dir.path() / "music");
    EXPECT_EQ(rows("tracks"), 1);
    EXPECT_EQ(rows("subsongs"), 1);
}

TEST_F(LibraryRoot, ARelativeRootIsStoredAbsolute) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    library.setRoot("music/../elsewhere");
    fs::current_path(previous);
    EXPECT_EQ(library.root(), dir.path() / "elsewhere");
}

class Environment {
public:
    explicit Environment(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) {
            saved_ = value;
        }
    }
    ~Environment() {
        if (saved_) {
            setenv(name_, saved_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    void set(const char* value) { setenv(name_, value, 1); }
    void unset() { unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(LibraryDefaultPath, FollowsAppDataThenXdgThenHome) {
    Environment appData("APPDATA");
    Environment xdg("XDG_DATA_HOME");
    Environment home("HOME");
    appData.set("/roaming");
    xdg.set("/xdg");
    EXPECT_EQ(qz::Library::defaultPath(), fs::path("/roaming/quaverlark/library.db"));
    appData.set("");
    EXPECT_EQ(qz::Library::defaultPath(), fs::path("/xdg/quaverlark/library.db"));
    appData.unset();
    xdg.unset();
    home.set("/home/u");
    EXPECT_EQ(qz::Library::defaultPath(), fs::path("/home/u/.local/share/quaverlark/library.db"));
    home.unset();
    EXPECT_EQ(qz::Library::defaultPath(), fs::path("quaverlark/library.db"));
}

} // namespace
