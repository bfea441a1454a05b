#include "library/Library.h"
#include "library/LibraryScan.h"

#include "core/BuiltinDecoders.h"
#include "core/Text.h"
#include "decoders/rip/PsfDecoder.h"

#include "engine/library/LibraryRows.h"
#include "engine/library/ScanTree.h"
#include "support/QsfFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <thread>

namespace {

namespace fs = std::filesystem;
using qz::test::failureOf;
using qz::test::fixture;
using qz::test::junk;
using qz::test::readBytes;
using qz::test::TempDir;
using qz::test::writeBytes;

// Extraction folders go below a folder of the test's own, so that leftovers can be seen.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const fs::path& folder) {
        if (const char* value = std::getenv("TMPDIR")) {
            saved_ = value;
        }
        fs::create_directories(folder);
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolder() { saved_ ? setenv("TMPDIR", saved_->c_str(), 1) : unsetenv("TMPDIR"); }

private:
    std::optional<std::string> saved_;
};

class LibraryScan : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root);
        library.setRoot(root);
    }

    void put(const std::string& relative, const std::vector<std::uint8_t>& bytes) {
        fs::create_directories((root / relative).parent_path());
        writeBytes(root / relative, bytes);
    }

    // Real modules, a zip with a nested member, a TFMX pair, junk, hidden and linked folders.
    void makeTree() {
        put("Amiga/area2.mod", readBytes(fixture("tecnoballz-data/usr/share/games/tecnoballz/musics/area2-game.mod")));
        put("pc/music.s3m", readBytes(fixture("pathogen/usr/share/pathogen/music.s3m")));
        put("gb/nightmode.gbs", readBytes(fixture("gbsplay/usr/share/doc/gbsplay/examples/nightmode.gbs")));
        fs::create_directories(root / "Amiga");
        qz::test::writeZip(root / "Amiga" / "pack.zip", {{"sub/a.mod", readBytes(fixture("vor/usr/share/vor/mph.xm"))},
                                                         {"readme.txt", qz::test::textBytes("no music here\n")}});
        put("tfmx/mdat.song", qz::test::textBytes("TFMX-SONG not really a song"));
        put("tfmx/smpl.song", junk(64, 1));
        put("junk.bin", junk(3000, 2));
        put(".hidden/h.mod", readBytes(fixture("tecnoballz-data/usr/share/games/tecnoballz/musics/area2-game.mod")));
        put(".dot.mod", readBytes(fixture("tecnoballz-data/usr/share/games/tecnoballz/musics/area2-game.mod")));
        fs::create_directories(dir.path() / "outside");
        writeBytes(dir.path() / "outside" / "o.mod",
                   readBytes(fixture("tecnoballz-data/usr/share/games/tecnoballz/musics/area2-game.mod")));
        fs::create_directory_symlink(dir.path() / "outside", root / "linked");
    }

    // Fresh counters each time, as the C interface gives every scan.
    qz::ScanResult scan() {
        progress.counting = true;
        for (auto* counter : {&progress.total, &progress.checked, &progress.changed, &progress.tracks}) {
            *counter = 0;
        }
        std::atomic<bool> cancel{false};
        return library.scan(progress, cancel);
    }

    std::string at(const std::string& relative) const { return (root / relative).string(); }

    std::int64_t number(const std::string& sql, const std::string& parameter = "") {
        qz::test::RowWriter db(dir.path() / "library.db");
        qz::Statement select(db.db(), sql);
        if (sql.find('?') != std::string::npos) {
            select.bindText(1, parameter);
        }
        select.step();
        return select.integer(0);
    }

    // Row ids change whenever a track is written again.
    std::map<std::string, std::int64_t> trackRows() {
        qz::test::RowWriter db(dir.path() / "library.db");
        qz::Statement select(db.db(), "SELECT ref, rowid FROM tracks");
        std::map<std::string, std::int64_t> rows;
        while (select.step()) {
            rows[select.text(0)] = select.integer(1);
        }
        return rows;
    }

    TempDir dir;
    fs::path root = dir.path() / "music";
    TemporaryFolder temporary{dir.path() / "tmp"};
    qz::Library library{dir.path() / "library.db"};
    qz::ScanProgress progress;
};

TEST_F(LibraryScan, FirstScanIndexesWhatTheBackendsRead) {
    makeTree();
    const qz::ScanResult result = scan();
    EXPECT_EQ(result.files, 7);
    EXPECT_EQ(result.changed, 7);
    EXPECT_EQ(result.tracks, 4);
    EXPECT_EQ(result.removed, 0);
    EXPECT_FALSE(result.incomplete);
    EXPECT_FALSE(progress.counting);
    EXPECT_EQ(progress.total, 7);
    EXPECT_EQ(progress.checked, 7);
    EXPECT_EQ(progress.changed, 7);
    EXPECT_EQ(progress.tracks, 4);
    EXPECT_EQ(library.setting("scan"), "1");
    qz::DecoderRegistry registry;
    qz::registerBuiltinDecoders(registry);
    EXPECT_EQ(library.setting("inspector"), qz::inspectorSignature(registry));

    const auto member = library.track(at("Amiga/pack.zip") + "/sub/a.mod");
    ASSERT_TRUE(member);
    EXPECT_EQ(member->file, at("Amiga/pack.zip"));
    EXPECT_EQ(member->entry, "sub/a.mod");
    EXPECT_EQ(member->name, "a.mod");
    EXPECT_EQ(member->folder, "Amiga/pack.zip/sub");
    EXPECT_EQ(member->backend, "openmpt");

    const auto module = library.track(at("Amiga/area2.mod"));
    ASSERT_TRUE(module);
    EXPECT_EQ(module->folder, "Amiga");
    EXPECT_EQ(module->name, "area2.mod");
    EXPECT_EQ(module->entry, "");
    EXPECT_TRUE(module->duration);
    EXPECT_GT(module->subsongs, 1);
    for (const char* file : {"Amiga/area2.mod", "gb/nightmode.gbs", "pc/music.s3m"}) {
        const auto track = library.track(at(file));
        ASSERT_TRUE(track) << file;
        const auto durations = library.subsongDurations(at(file));
        EXPECT_EQ(durations.size(), static_cast<std::size_t>(track->subsongs)) << file;
        EXPECT_EQ(durations.at(static_cast<std::size_t>(track->startSubsong)), track->duration) << file;
    }

    // Unreadable files and the TFMX sample half keep a row, so they are not read again.
    for (const char* file : {"junk.bin", "tfmx/smpl.song", "tfmx/mdat.song", "Amiga/pack.zip"}) {
        EXPECT_EQ(number("SELECT COUNT(*) FROM files WHERE path = ?", at(file)), 1) << file;
    }
    EXPECT_EQ(number("SELECT COUNT(*) FROM tracks WHERE file = ?", at("tfmx/smpl.song")), 0);
    EXPECT_EQ(number("SELECT COUNT(*) FROM tracks WHERE file = ?", at("junk.bin")), 0);
    EXPECT_EQ(number("SELECT COUNT(*) FROM files WHERE path LIKE '%.hidden%' OR path LIKE '%.dot%' "
                     "OR path LIKE '%linked%'"),
              0);
    EXPECT_TRUE(fs::is_empty(dir.path() / "tmp")) << "an extraction folder was left behind";
}

// An old collection's Latin-1 name: the reference keeps its bytes, escaped, so that it reaches the
// file; the name keeps the file's own bytes, which the JSON texts show repaired.
TEST_F(LibraryScan, NamesThatAreNotUtf8KeepTheirBytesInTheReference) {
    const fs::path file = root / "vecchi\xE9" / "caf\xE9.mod";
    put("vecchi\xE9/caf\xE9.mod",
        readBytes(fixture("tecnoballz-data/usr/share/games/tecnoballz/musics/area2-game.mod")));
    put("città.mod", readBytes(fixture("tecnoballz-data/usr/share/games/tecnoballz/musics/area2-game.mod")));
    EXPECT_EQ(scan().tracks, 2);
    const auto track = library.track(qz::pathToText(file));
    ASSERT_TRUE(track);
    EXPECT_EQ(qz::textToPath(track->ref), file);
    EXPECT_EQ(track->file, track->ref);
    EXPECT_EQ(track->name, "caf\xE9.mod");
    EXPECT_EQ(track->folder, qz::pathToText("vecchi\xE9"));
    EXPECT_TRUE(library.track(at("città.mod"))) << "a UTF-8 path is its own reference";
}

TEST_F(LibraryScan, RescansReadOnlyWhatChanged) {
    makeTree();
    scan();
    const auto before = trackRows();

    qz::ScanResult result = scan();
    EXPECT_EQ(result.changed, 0);
    EXPECT_EQ(result.tracks, 0);
    EXPECT_EQ(progress.checked, 7);
    // Unchanged rows are left alone: they keep the generation that last wrote them.
    EXPECT_EQ(number("SELECT COUNT(*) FROM files WHERE scan = 1"), 7);
    EXPECT_EQ(trackRows(), before);

    // The time alone, same size: that file and only it is read again.
    const fs::path touched = root / "pc" / "music.s3m";
    fs::last_write_time(touched, fs::last_write_time(touched) + std::chrono::seconds(5));
    result = scan();
    EXPECT_EQ(result.changed, 1);
    EXPECT_EQ(result.tracks, 1);
    auto after = trackRows();
    EXPECT_NE(after[touched.string()], before.at(touched.string()));
    after.erase(touched.string());
    auto unchanged = before;
    unchanged.erase(touched.string());
    EXPECT_EQ(after, unchanged);

    fs::remove(root / "gb" / "nightmode.gbs");
    result = scan();
    EXPECT_EQ(result.removed, 1);
    EXPECT_EQ(result.files, 6);
    EXPECT_FALSE(library.track(at("gb/nightmode.gbs")));
    EXPECT_EQ(number("SELECT COUNT(*) FROM subsongs WHERE track = ?", at("gb/nightmode.gbs")), 0);
    EXPECT_EQ(library.setting("scan"), "4");
}

TEST_F(LibraryScan, AnUnchangedRescanLeavesEveryRowAlone) {
    for (int i = 0; i < 501; ++i) {
        put("many/" + std::to_string(i) + ".bin", junk(16, static_cast<unsigned>(i)));
    }
    scan();
    const qz::ScanResult result = scan();
    EXPECT_EQ(result.files, 501);
    EXPECT_EQ(result.changed, 0);
    EXPECT_EQ(result.removed, 0);
    EXPECT_EQ(progress.checked, 501);
    EXPECT_EQ(number("SELECT COUNT(*) FROM files WHERE scan = 1"), 501);
    EXPECT_EQ(library.setting("scan"), "2");
}

TEST_F(LibraryScan, ANewSignatureReadsEverythingAgainUntilAScanCompletes) {
    makeTree();
    scan();
    library.setSetting("inspector", "1 older backends");
    std::atomic<bool> cancel{true};
    qz::ScanResult result = library.scan(progress, cancel);
    EXPECT_TRUE(result.incomplete);
    EXPECT_EQ(library.setting("inspector"), "1 older backends");

    result = scan();
    EXPECT_EQ(result.changed, 7);
    EXPECT_EQ(result.tracks, 4);
    EXPECT_NE(library.setting("inspector"), "1 older backends");
    EXPECT_EQ(scan().changed, 0);
}

TEST_F(LibraryScan, CancelDuringTheWalkHandlesNothing) {
    makeTree();
    scan();
    fs::remove(root / "junk.bin");
    std::atomic<bool> cancel{true};
    const qz::ScanResult result = library.scan(progress, cancel);
    EXPECT_TRUE(result.incomplete);
    EXPECT_EQ(result.files, 0);
    EXPECT_EQ(result.changed, 0);
    EXPECT_EQ(result.removed, 0);
    EXPECT_FALSE(progress.counting);
    EXPECT_EQ(library.setting("scan"), "2");
    EXPECT_EQ(number("SELECT COUNT(*) FROM files WHERE scan = 1"), 7);
}

TEST_F(LibraryScan, CancelAfterSomeFilesKeepsTheDatabaseConsistent) {
    for (int i = 0; i < 400; ++i) {
        put("many/" + std::to_string(i) + ".bin", junk(16, static_cast<unsigned>(i)));
    }
    scan();
    put("gone.bin", junk(16, 9999));
    scan();
    fs::remove(root / "gone.bin");
    for (int i = 0; i < 200; ++i) {
        fs::last_write_time(root / "many" / (std::to_string(i) + ".bin"),
                            fs::file_time_type::clock::now() + std::chrono::hours(1));
    }

    std::atomic<bool> cancel{false};
    qz::ScanProgress live;
    std::thread canceller([&] {
        while (live.checked < 3) {
            std::this_thread::yield();
        }
        cancel = true;
    });
    const qz::ScanResult result = library.scan(live, cancel);
    canceller.join();

    EXPECT_TRUE(result.incomplete);
    EXPECT_EQ(result.removed, 0);
    EXPECT_GE(live.checked, 3);
    EXPECT_LT(live.checked, 400);
    // Every changed file handled was committed with the new generation; nothing else was written.
    EXPECT_GE(live.changed, 1);
    EXPECT_EQ(result.changed, live.changed);
    EXPECT_EQ(number("SELECT COUNT(*) FROM files WHERE scan = 3"), live.changed);
    EXPECT_EQ(number("SELECT COUNT(*) FROM files WHERE scan <> 3"), 401 - live.changed);
    EXPECT_EQ(number("SELECT COUNT(*) FROM files WHERE path = ?", at("gone.bin")), 1);
}

// Mini files are read with their libraries; the libraries themselves are no tracks. Reading them
// starts no emulator: the scan goes on while a PlayStation rip holds the only one there is.
TEST_F(LibraryScan, ConsoleRipsAreIndexedWithTheirTagsAndLengths) {
    put("gba/tones.gsflib", qz::test::gbaTones("title=Library\nartist=Composer\nlength=9\n"));
    put("gba/first.minigsf", qz::test::makeXsf(0x22, qz::test::gsfSection(0x08000000, 0x08000182, {0x00, 0x87}),
                                               "_lib=TONES.GSFLIB\ntitle=First\nlength=1:05\nfade=3\n"));
    put("psx/tone.psflib", qz::test::psxTone("artist=Composer\n"));
    put("psx/second.minipsf", qz::test::makeXsf(0x01, qz::test::psxExe({0x00, 0x08}, 0x80010000, 0x80010100),
                                                "_lib=tone.psflib\ntitle=Second\nlength=2\nfade=0\n"));
    put("cps/board.qsflib", qz::test::qsfTones("artist=Composer\n"));
    put("cps/third.miniqsf", qz::test::makeXsf(0x41, {}, "_lib=board.qsflib\ntitle=Third\nlength=0:30\n"));
    const auto playing =
        qz::PsfDecoderFactory().open(qz::SourceFile{"playing.psf", qz::test::psxTone(), {}}, qz::OutputSpec{});
    std::vector<float> block(2048);
    ASSERT_EQ(playing->render(block.data(), 1024), 1024u);

    const qz::ScanResult result = scan();
    EXPECT_EQ(result.files, 6);
    EXPECT_EQ(result.tracks, 3);
    const struct {
        const char* file;
        const char* backend;
        const char* format;
        const char* player;
        const char* platform;
        const char* title;
        double duration;
    } expected[] = {
        {"gba/first.minigsf", "gsf", "MiniGSF", "mGBA", "gba", "First", 68},
        {"psx/second.minipsf", "psf", "MiniPSF", "UPSE", "playstation", "Second", 2},
        {"cps/third.miniqsf", "qsf", "MiniQSF", "z80ex e voci QSound proprie, senza eco né filtri Q1", "arcade",
         "Third", 35},
    };
    for (const auto& e : expected) {
        const auto track = library.track(at(e.file));
        ASSERT_TRUE(track) << e.file;
        EXPECT_EQ(track->backend, e.backend);
        EXPECT_EQ(track->format, e.format);
        EXPECT_EQ(track->player, e.player);
        EXPECT_EQ(track->platform, e.platform);
        EXPECT_EQ(track->title, e.title);
        EXPECT_EQ(track->author, "Composer");
        EXPECT_EQ(track->duration, e.duration);
        EXPECT_EQ(library.subsongDurations(at(e.file)), std::vector<std::optional<double>>{e.duration});
    }
    EXPECT_FALSE(library.track(at("gba/tones.gsflib")));
    EXPECT_FALSE(library.track(at("psx/tone.psflib")));
    EXPECT_FALSE(library.track(at("cps/board.qsflib")));
}

TEST_F(LibraryScan, Failures) {
    qz::Library unrooted(dir.path() / "other.db");
    EXPECT_EQ(failureOf([&] { unrooted.scan(progress, std::atomic<bool>{false}); }),
              "cartella della libreria non scelta");
    library.setRoot(root / "missing");
    EXPECT_EQ(failureOf([&] { scan(); }), "la cartella " + (root / "missing").string() + " non esiste");
    put("x.bin", junk(4, 1));
    library.setRoot(root / "x.bin");
    EXPECT_EQ(failureOf([&] { scan(); }), "la cartella " + (root / "x.bin").string() + " non esiste");
    library.setRoot(root);
    library.setSetting("scan", "letters");
    EXPECT_EQ(failureOf([&] { scan(); }), "stoll");
    EXPECT_EQ(number("SELECT COUNT(*) FROM files"), 0);
}

TEST(LibraryScanFolders, RelativeFolder) {
    TempDir dir;
    fs::create_directories(dir.path() / "root" / "a" / "b");
    fs::create_directory_symlink(dir.path() / "root", dir.path() / "alias");
    const fs::path root = dir.path() / "root";
    EXPECT_EQ(qz::relativeFolder(root, root), "");
    EXPECT_EQ(qz::relativeFolder(root / "a" / "b", root), "a/b");
    EXPECT_EQ(qz::relativeFolder(root / "a" / "." / "b" / ".." / "b", root), "a/b");
    EXPECT_EQ(qz::relativeFolder(dir.path() / "alias" / "a", root), "a");
    EXPECT_EQ(qz::relativeFolder(root / "a", dir.path() / "alias"), "a");
    EXPECT_EQ(qz::relativeFolder(root / "not-yet" / "c", root), "not-yet/c");
}

} // namespace
