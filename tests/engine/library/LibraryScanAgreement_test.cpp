#include "library/Library.h"

#include "core/Archive.h"
#include "core/BuiltinDecoders.h"
#include "core/SourceFile.h"

#include "engine/decoders/chip/ChipFiles.h"
#include "engine/decoders/midi/AdlibFiles.h"
#include "engine/decoders/rip/FfmpegFixtures.h"
#include "engine/library/LibraryRows.h"
#include "engine/library/ScanTree.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qz::test::Bytes;
using qz::test::fixture;
using qz::test::junk;
using qz::test::readBytes;
using qz::test::textBytes;

Bytes fixtureBytes(const std::string& relative) {
    return readBytes(fixture(relative));
}

const std::string kMods = "tecnoballz-data/usr/share/games/tecnoballz/musics/";

// Every table of the index as text rows in a fixed order. The generation stamp of each file can be
// left out, since an unchanged rescan leaves it where the file was last read.
std::vector<std::string> tables(const fs::path& database, bool withGeneration) {
    qz::test::RowWriter db(database);
    std::vector<std::string> rows;
    const auto dump = [&](const std::string& sql) {
        sqlite3_stmt* select = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db.db(), sql.c_str(), -1, &select, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(select) == SQLITE_ROW) {
            std::string row;
            for (int column = 0; column < sqlite3_column_count(select); ++column) {
                const auto* text = sqlite3_column_text(select, column);
                row += (text != nullptr ? reinterpret_cast<const char*>(text) : "NULL") + std::string("|");
            }
            rows.push_back(row);
        }
        sqlite3_finalize(select);
    };
    dump(std::string("SELECT path, size, mtime") + (withGeneration ? ", scan" : "") + " FROM files ORDER BY path");
    dump("SELECT * FROM tracks ORDER BY ref");
    dump("SELECT * FROM subsongs ORDER BY track, number");
    dump("SELECT key, value FROM settings WHERE key <> 'scan' ORDER BY key");
    return rows;
}

class LibraryScanAgreement : public ::testing::Test {
protected:
    void put(const std::string& relative, const Bytes& bytes) {
        fs::create_directories((root / relative).parent_path());
        qz::test::writeBytes(root / relative, bytes);
    }

    // Music of every backend that can read without outside data, archives, pictures, pages, odd
    // files and files named as music that are not.
    void makeTree() {
        using namespace qz::test;
        put("amiga/area1.mod", fixtureBytes(kMods + "area1-game.mod"));
        put("amiga/high-score.mod", fixtureBytes(kMods + "high-score.mod"));
        put("pc/mph.xm", fixtureBytes("vor/usr/share/vor/mph.xm"));
        put("pc/music.s3m", fixtureBytes("pathogen/usr/share/pathogen/music.s3m"));
        put("gb/nightmode.gbs", fixtureBytes("gbsplay/usr/share/doc/gbsplay/examples/nightmode.gbs"));
        put("c64/tones.sid", makePsid(Psid{{{0xD400, 0, sidFrequency(440)}}, 3}));
        put("psx/voice.xa", riffCdxa(concat(xaSectors(16, SectorSpec{}))));
        put("dos/capture.dro", droV1(join({voice(2), {{0xB2, kKeyOnHigh}}}), 300));
        put("midi/song.mid",
            fixtureBytes("openttd-openmsx/usr/share/games/openttd/baseset/openmsx/5432gone_redfarn.mid"));
        put("audio/sound.wav", fixtureBytes("tecnoballz-data/usr/share/games/tecnoballz/sounds/ralarm.wav"));
        put("audio/bounce.mp3", fixtureBytes("basic256/usr/share/doc/basic256/examples/sound/bounce.mp3"));
        put("audio/track.flac", fixtureBytes("whipper/usr/lib/python3/dist-packages/whipper/test/track.flac"));
        put("audio/bell.oga",
            fixtureBytes("sound-theme-freedesktop/usr/share/sounds/freedesktop/stereo/phone-incoming-call.oga"));
        put("audio/second.m4a", readBytes(FfmpegFiles::instance().second("scan.m4a", {"-c:a", "aac"})));
        put("audio/second.wv", readBytes(FfmpegFiles::instance().second("scan.wv", {"-c:a", "wavpack"})));
        writeZip(root / "amiga" / "pack.zip", {{"sub/a.mod", fixtureBytes(kMods + "gardien-go.mod")},
                                               {"b.mid", fixtureBytes("openttd-openmsx/usr/share/games/openttd/"
                                                                      "baseset/openmsx/careless_perc_redfarn.mid")},
                                               {"readme.txt", textBytes("no music here\n")}});
        put("pictures/cover.png", fixtureBytes("tecnoballz-data/usr/share/games/tecnoballz/lores/paddles_1.png"));
        put("pages/index.html", textBytes("<!DOCTYPE html><html><body><p>free wide junk</p></body></html>\n"));
        put("notes.txt", textBytes("Ripped from the original disks.\n"));
        put("junk.dat", junk(3000, 1));
        put("empty.bin", {});
        put("fake/not.mp3", junk(5000, 2));
        put("fake/not.ogg", junk(700, 3));
        put("fake/not.mod", junk(2000, 4));
        put("fake/not.m4a", textBytes("ftyp pretending"));
        put("fake/not.mid", textBytes("MThd but nothing else"));
        Bytes tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 1, 0};
        tagged.resize(tagged.size() + 128 + 4000, 0x41);
        put("fake/tagged.mp3", tagged);
    }

    void changeTree() {
        put("amiga/area1.mod", fixtureBytes(kMods + "area2-game.mod"));
        fs::remove(root / "gb" / "nightmode.gbs");
        fs::remove(root / "fake" / "not.ogg");
        put("new/tecnoballz.mod", fixtureBytes(kMods + "tecnoballz.mod"));
        put("fake/not.mp3", junk(5000, 99));
        const fs::path touched = root / "pc" / "music.s3m";
        fs::last_write_time(touched, fs::last_write_time(touched) + std::chrono::seconds(3));
    }

    // A library of its own over the same root, scanned once more each call.
    struct Index {
        Index(const fs::path& database, const fs::path& folder, std::int32_t count)
            : path(database), library(database), threads(count) {
            library.setRoot(folder);
        }
        qz::ScanResult scan() {
            qz::ScanProgress progress;
            const qz::ScanResult result = library.scan(progress, std::atomic<bool>{false}, threads);
            EXPECT_EQ(progress.checked, result.files);
            return result;
        }
        fs::path path;
        qz::Library library;
        std::int32_t threads;
    };

    // What a first scan of the tree as it is now writes, by one inspecting thread.
    std::vector<std::string> firstScanTables() {
        Index fresh(dir.path() / ("fresh" + std::to_string(++freshScans) + ".db"), root, 1);
        fresh.scan();
        return tables(fresh.path, false);
    }

    // Starts a scan of root into the database in a child process; with a delay given, kills it with
    // SIGKILL after that long. The seconds until the child ended.
    double scanInChild(const fs::path& database, std::optional<std::chrono::microseconds> killAfter) {
        const auto started = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            qz::Library library(database);
            qz::ScanProgress progress;
            library.scan(progress, std::atomic<bool>{false});
            _exit(0);
        }
        EXPECT_GT(child, 0);
        if (killAfter) {
            std::this_thread::sleep_for(*killAfter);
            kill(child, SIGKILL);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(killAfter || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }

    qz::test::TempDir dir;
    fs::path root = dir.path() / "music";
    int freshScans = 0;
};

TEST_F(LibraryScanAgreement, OneThreadAndManyAndRescansAndFirstScansWriteTheSameIndex) {
    makeTree();
    Index one(dir.path() / "one.db", root, 1);
    Index many(dir.path() / "many.db", root, 6);

    const qz::ScanResult first = one.scan();
    EXPECT_EQ(first.files, 27);
    EXPECT_EQ(first.changed, 27);
    EXPECT_GE(first.tracks, 16);
    EXPECT_EQ(many.scan().tracks, first.tracks);
    EXPECT_EQ(tables(many.path, true), tables(one.path, true));
    // The last-write times are the ones std::filesystem gives, so an index written before matches.
    {
        qz::test::RowWriter db(one.path);
        qz::Statement select(db.db(), "SELECT path, mtime FROM files");
        while (select.step()) {
            EXPECT_EQ(select.integer(1), fs::last_write_time(select.text(0)).time_since_epoch().count())
                << select.text(0);
        }
    }

    EXPECT_EQ(one.scan().changed, 0);
    EXPECT_EQ(many.scan().changed, 0);
    EXPECT_EQ(tables(many.path, true), tables(one.path, true));
    EXPECT_EQ(tables(one.path, false), firstScanTables());

    changeTree();
    const qz::ScanResult changed = one.scan();
    EXPECT_EQ(changed.files, 26);
    EXPECT_EQ(changed.changed, 4);
    EXPECT_EQ(changed.removed, 2);
    const qz::ScanResult changedMany = many.scan();
    EXPECT_EQ(changedMany.changed, changed.changed);
    EXPECT_EQ(changedMany.removed, changed.removed);
    EXPECT_EQ(tables(many.path, true), tables(one.path, true));
    EXPECT_EQ(tables(one.path, false), firstScanTables());
}

// Each track holds what playing it reports: the player's own way of opening the file, or the member
// extracted from its archive, through a registry of its own gives the same backend, texts, subsong
// count and durations.
TEST_F(LibraryScanAgreement, EachTrackHoldsWhatOpeningItForPlayingReports) {
    makeTree();
    Index index(dir.path() / "index.db", root, 4);
    index.scan();
    qz::DecoderRegistry registry;
    qz::registerBuiltinDecoders(registry);
    qz::test::RowWriter db(index.path);
    qz::Statement tracks(db.db(), "SELECT ref, file, entry, backend, format, title, author, subsongs, duration FROM "
                                  "tracks ORDER BY ref");
    qz::Statement durations(db.db(), "SELECT number, duration FROM subsongs WHERE track = ? ORDER BY number");
    int count = 0;
    while (tracks.step()) {
        ++count;
        const std::string ref = tracks.text(0);
        std::optional<qz::ExtractedArchive> archive;
        fs::path source = tracks.text(1);
        if (!tracks.text(2).empty()) {
            archive = qz::openArchive(source, std::nullopt);
            ASSERT_TRUE(archive) << ref;
            source = archive->root() / tracks.text(2);
        }
        const auto decoder = registry.open(qz::loadSourceFile(source), qz::OutputSpec{48000});
        const qz::TrackInfo info = decoder->info();
        EXPECT_EQ(tracks.text(3), info.backend) << ref;
        EXPECT_EQ(tracks.text(4), info.format) << ref;
        EXPECT_EQ(tracks.text(5), info.title) << ref;
        EXPECT_EQ(tracks.text(6), info.author) << ref;
        EXPECT_EQ(tracks.integer(7), info.subsongCount) << ref;
        EXPECT_EQ(tracks.duration(8), info.duration) << ref;
        durations.bindText(1, ref);
        std::int32_t subsong = 0;
        for (; durations.step(); ++subsong) {
            ASSERT_EQ(durations.integer(0), subsong) << ref;
            if (subsong != info.currentSubsong) {
                decoder->selectSubsong(subsong);
            }
            EXPECT_EQ(durations.duration(1), decoder->info().duration) << ref << " subsong " << subsong;
        }
        durations.reset();
        EXPECT_EQ(subsong, std::clamp(info.subsongCount, 1, 256)) << ref;
    }
    EXPECT_GE(count, 16);
}

// The process is killed while it scans (or before, or after): the database must still open, pass
// SQLite's own check and reach the same index with the next scan.
TEST_F(LibraryScanAgreement, AScanKilledAnywhereLeavesADatabaseThatTheNextScanCompletes) {
    makeTree();
    const std::vector<std::string> expected = firstScanTables();
    const auto prepare = [&](const std::string& name) {
        const fs::path database = dir.path() / name;
        qz::Library(database).setRoot(root);
        return database;
    };
    const double whole = scanInChild(prepare("timed.db"), std::nullopt);
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> point(0.0, whole);
    for (int run = 0; run < 10; ++run) {
        const fs::path database = prepare("killed" + std::to_string(run) + ".db");
        const auto delay = std::chrono::microseconds(static_cast<std::int64_t>(point(random) * 1e6));
        scanInChild(database, delay);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", killed after " + std::to_string(delay.count()) + " us");
        {
            qz::test::RowWriter db(database);
            qz::Statement check(db.db(), "PRAGMA integrity_check");
            ASSERT_TRUE(check.step());
            EXPECT_EQ(check.text(0), "ok");
        }
        Index next(database, root, 0);
        EXPECT_FALSE(next.scan().incomplete);
        EXPECT_EQ(tables(database, false), expected);
    }
}

} // namespace
