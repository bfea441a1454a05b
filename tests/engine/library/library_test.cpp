/*
 * Drives the library through the C functions of the built libquaverlark.so, found by name at run
 * time, and checks return values, exact JSON texts and error messages. The fixture opens a handle
 * on a new database for each test and closes it afterwards; a second connection to the same
 * database adds rows, drops tables or holds a lock. A returned text belongs to the library and
 * lasts until its own function runs again, so the tests copy or compare it before then. Scan tests
 * start a scan, which runs on after the call returns, and poll its status until running is 0.
 */
#include "library/library.h"

#include "core/Json.h"
#include "core/Text.h"

#include "engine/library/LibraryRows.h"
#include "engine/library/ScanTree.h"
#include "support/Fixtures.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

namespace fs = std::filesystem;
using qz::test::makeTrack;
using qz::test::RowWriter;
using qz::test::TempDir;

// The functions bound by name from the built libquaverlark.so, as the application binds them.
struct Api {
    // RTLD_NOW resolves the functions the library needs while it loads, so a missing one fails
    // here and not at some later call. RTLD_LOCAL keeps its symbols out of the lookups of
    // libraries loaded later.
    Api() : module(dlopen(QZ_BIN_DIR "/libquaverlark.so", RTLD_NOW | RTLD_LOCAL)) {
        if (module == nullptr) {
            throw std::runtime_error(std::string("cannot load libquaverlark.so: ") + dlerror());
        }
    }

    template <typename Function> Function bind(const char* name) const {
        void* symbol = dlsym(module, name);
        if (symbol == nullptr) {
            throw std::runtime_error(std::string("missing export ") + name);
        }
        return reinterpret_cast<Function>(symbol);
    }

    // Has to stay ahead of the bound functions: members are initialised in the order they are
    // declared, and each bind below reads the module.
    void* module;
// QZ_BIND(open) declares a member open with the type of qz_library_open and looks up that name.
// The function appears only inside decltype, which does not evaluate it, so binding needs no link
// to the library.
#define QZ_BIND(name) decltype(&qz_library_##name) name = bind<decltype(&qz_library_##name)>("qz_library_" #name)
    QZ_BIND(open);
    QZ_BIND(default_database);
    QZ_BIND(close);
    QZ_BIND(last_error);
    QZ_BIND(database);
    QZ_BIND(root);
    QZ_BIND(set_root);
    QZ_BIND(scan);
    QZ_BIND(cancel_scan);
    QZ_BIND(scan_status);
    QZ_BIND(search);
    QZ_BIND(facets);
    QZ_BIND(folders);
    QZ_BIND(track);
    QZ_BIND(playlists);
    QZ_BIND(playlist_create);
    QZ_BIND(playlist_rename);
    QZ_BIND(playlist_delete);
    QZ_BIND(playlist_entries);
    QZ_BIND(playlist_set_entries);
    QZ_BIND(playlist_export);
    QZ_BIND(playlist_import);
    QZ_BIND(queue);
    QZ_BIND(setting);
    QZ_BIND(set_setting);
#undef QZ_BIND
};

// Loaded at the first call and kept for the whole run; the library is not unloaded, so the
// function addresses stay valid.
const Api& api() {
    static const Api loaded;
    return loaded;
}

class LibraryC : public ::testing::Test {
protected:
    void SetUp() override {
        handle = api().open(database().c_str());
        ASSERT_NE(handle, nullptr);
    }
    // Runs even when SetUp or the test stops at a failed ASSERT; the handle may then be null,
    // which close accepts. A test that closes the handle itself has to put another in its place.
    void TearDown() override { api().close(handle); }

    fs::path database() const { return dir.path() / "db" / "library.db"; }
    std::string lastError() const { return api().last_error(handle); }
    std::string at(const std::string& relative) const { return (dir.path() / relative).string(); }

    TempDir dir;
    LibraryHandle* handle = nullptr;
};

TEST(LibraryCOpen, NullAndEmptyOpenTheDefaultDatabase) {
    TempDir dir;
    const char* saved = std::getenv("APPDATA");
    // Copied at once, as the setenv below may make the pointer from getenv invalid.
    const std::string previous = saved != nullptr ? saved : "";
    setenv("APPDATA", dir.path().c_str(), 1);
    for (const char* path : {static_cast<const char*>(nullptr), ""}) {
        LibraryHandle* handle = api().open(path);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(std::string(api().database(handle)), (dir.path() / "quaverlark" / "library.db").string());
        EXPECT_EQ(std::string(api().default_database()), std::string(api().database(handle)));
        api().close(handle);
    }
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "quaverlark" / "library.db"));
    saved != nullptr ? setenv("APPDATA", previous.c_str(), 1) : unsetenv("APPDATA");
    api().close(nullptr);
}

TEST(LibraryCOpen, AFailureWritesOneLineAndReturnsNull) {
    TempDir dir;
    qz::test::writeBytes(dir.path() / "file", {1});
    {
        qz::Connection newer = qz::openDatabase(dir.path() / "newer.db");
        // A version above the one the library knows is refused. If its schema ever reaches 3, this
        // number has to grow with it. The inner scope closes the connection before the library
        // opens the file.
        qz::exec(newer.get(), "PRAGMA user_version = 3");
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(api().open((dir.path() / "newer.db").c_str()), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "quaverlark: database della libreria di una versione più recente di quaverlark\n");
    ::testing::internal::CaptureStderr();
    // Here file is a plain file where a folder is needed. Only the start of the message is
    // checked, by rfind at position 0, because the reason that follows can vary.
    EXPECT_EQ(api().open((dir.path() / "file" / "library.db").c_str()), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("quaverlark: database della libreria: ", 0), 0u);
}

// A database damaged on disk is never written to: one that cannot be read at all is not opened, and
// one whose damage lies in its pages fails each query that meets it with a message instead of an empty
// result.
TEST(LibraryCOpen, DamagedDatabasesFailAndStayAsTheyAre) {
    TempDir dir;
    const fs::path whole = dir.path() / "whole.db";
    {
        LibraryHandle* handle = api().open(whole.c_str());
        ASSERT_NE(handle, nullptr);
        ASSERT_GE(api().playlist_create(handle, "kept"), 0);
        api().close(handle);
        RowWriter rows(whole);
        for (int i = 0; i < 3000; ++i) {
            rows.add(makeTrack("/music/" + std::to_string(i) + ".mod", "music", "Title " + std::to_string(i)));
        }
        rows.commit();
    }
    // Read after the handle and the writer are closed. In WAL mode SQLite moves the log into the
    // database file when the last connection closes, so only then do the bytes hold all the rows.
    const std::vector<std::uint8_t> good = qz::test::readBytes(whole);
    // Above 64 KB the noise of the second case starts more than 16 KB in, well past the header, so
    // that database still opens.
    ASSERT_GT(good.size(), 64u * 1024);
    const auto withNoise = [&](std::size_t at, std::size_t size) {
        std::vector<std::uint8_t> bytes = good;
        const std::vector<std::uint8_t> noise = qz::test::junk(size, 7);
        std::copy(noise.begin(), noise.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return bytes;
    };
    const std::string malformed = "database della libreria: database disk image is malformed";
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        // Damage to the header or a file cut short is found on opening, while noise among the
        // tracks is found only when a query reads those pages.
        bool opens;
    } cases[] = {
        {"4 KB of noise over the header", withNoise(0, 4096), false},
        {"noise over the middle half, among the tracks", withNoise(good.size() / 4, good.size() / 2), true},
        {"cut in the middle", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2), false},
        {"cut inside the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 50), false},
        {"nothing but noise", qz::test::junk(4096, 9), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path damaged = dir.path() / "damaged.db";
        qz::test::writeBytes(damaged, c.bytes);
        ::testing::internal::CaptureStderr();
        LibraryHandle* handle = api().open(damaged.c_str());
        const std::string logged = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(handle != nullptr, c.opens) << logged;
        if (handle != nullptr) {
            // Each title holds the word and the limit of 5000 exceeds the 3000 rows, so the answer
            // needs the damaged pages. It has to be null, not a shorter list.
            EXPECT_EQ(api().search(handle, "title", "", "", "", 1, 0, 5000), nullptr);
            EXPECT_EQ(std::string(api().last_error(handle)), malformed);
            api().close(handle);
        } else {
            EXPECT_EQ(logged.rfind("quaverlark: database della libreria: ", 0), 0u) << logged;
        }
        // Read after close, so that writes made while closing would show as well. EXPECT_TRUE
        // keeps a failure from printing the whole file.
        EXPECT_TRUE(qz::test::readBytes(damaged) == c.bytes) << "the damaged file was written to";
        fs::remove(damaged);
        // The next case writes a file of the same name, and SQLite could apply a log left from
        // this one to it.
        fs::remove(damaged.string() + "-wal");
        fs::remove(damaged.string() + "-shm");
    }
}

TEST_F(LibraryC, LastErrorStaysUntilTheNextFailure) {
    EXPECT_STREQ(api().last_error(handle), "");
    EXPECT_EQ(api().playlist_rename(handle, 99, "x"), -1);
    // This pointer is kept over calls that succeed and must go on reading the same text. An absent
    // setting and an unknown track give an empty text and do not count as failures.
    const char* message = api().last_error(handle);
    EXPECT_STREQ(message, "playlist inesistente");
    EXPECT_NE(api().playlist_create(handle, "p"), -1);
    EXPECT_STREQ(api().setting(handle, "absent"), "");
    EXPECT_STREQ(api().track(handle, "/unknown"), "");
    EXPECT_STREQ(message, "playlist inesistente");
    EXPECT_STREQ(api().last_error(handle), "playlist inesistente");
    // Fails again with another message, so the old pointer must not be read from here on.
    EXPECT_EQ(api().playlist_set_entries(handle, 1, "bad line"), -1);
    EXPECT_STREQ(api().last_error(handle), "voce di playlist non valida: bad line");
}

TEST_F(LibraryC, EachTextStaysValidUntilItsOwnFunctionRunsAgain) {
    fs::create_directories(dir.path() / "music");
    ASSERT_EQ(api().set_root(handle, at("music").c_str()), 0);
    ASSERT_EQ(api().set_setting(handle, "k", "a value long enough to live on the heap"), 0);
    const std::int64_t id = api().playlist_create(handle, "List");
    const char* root = api().root(handle);
    const char* setting = api().setting(handle, "k");
    const char* search = api().search(handle, "", "", "", "", 1, 0, 200);
    const char* playlists = api().playlists(handle);
    const char* entries = api().playlist_entries(handle, id);
    const std::string copies[] = {root, setting, search, playlists, entries};

    EXPECT_EQ(api().playlist_entries(handle, id + 100), nullptr); // failures leave NULL buffers alone
    // Playlists runs again here, and setting just below, which ends the life of their earlier
    // texts; of those two only the copies are used further down.
    EXPECT_NE(api().playlists(handle), nullptr);
    EXPECT_STREQ(api().setting(handle, ""), "");
    EXPECT_STREQ(api().facets(handle, "", "", "", ""), "{\"platforms\":[],\"formats\":[]}");
    EXPECT_STREQ(api().folders(handle, "", "", "", ""), "[]");
    EXPECT_EQ(copies[0], root);
    EXPECT_EQ(copies[2], search);
    EXPECT_EQ(copies[4], entries);
    EXPECT_EQ(copies[0], at("music"));
    EXPECT_EQ(copies[1], "a value long enough to live on the heap");
    EXPECT_EQ(copies[3], "[{\"id\":" + std::to_string(id) + ",\"name\":\"List\",\"count\":0}]");
    EXPECT_EQ(copies[4], "[]");
}

TEST_F(LibraryC, NullTextsReadAsEmpty) {
    ASSERT_EQ(api().set_setting(handle, nullptr, nullptr), 0);
    EXPECT_STREQ(api().setting(handle, ""), "");
    const std::int64_t id = api().playlist_create(handle, nullptr);
    ASSERT_GT(id, 0);
    EXPECT_EQ(std::string(api().playlists(handle)), "[{\"id\":" + std::to_string(id) + ",\"name\":\"\",\"count\":0}]");
    // Puts one entry in first, so that the null text below can be seen to empty the list. The line
    // has no subsong, the reference x and an empty name.
    ASSERT_EQ(api().playlist_set_entries(handle, id, "\tx\t"), 0);
    EXPECT_EQ(api().playlist_set_entries(handle, id, nullptr), 0);
    EXPECT_STREQ(api().playlist_entries(handle, id), "[]");
    EXPECT_EQ(api().playlist_rename(handle, id, nullptr), 0);
    EXPECT_STREQ(api().search(handle, nullptr, nullptr, nullptr, nullptr, 1, 0, 200), "{\"total\":0,\"tracks\":[]}");
    EXPECT_STREQ(api().track(handle, nullptr), "");
    ASSERT_EQ(api().set_root(handle, at("").c_str()), 0);
    EXPECT_EQ(api().set_root(handle, nullptr), 0); // back to no root at all
    EXPECT_STREQ(api().root(handle), "");
}

TEST_F(LibraryC, JsonTextsAreExact) {
    RowWriter rows(database());
    qz::LibraryTrack tricky = makeTrack("/m/q\"b\\s.mod", "m", "Tab\there", "platform-x", "MOD");
    tricky.author = "Ünïcode";
    tricky.subsongs = 3;
    tricky.startSubsong = 1;
    tricky.duration = 83.5;
    rows.add(tricky, {1.0, std::nullopt, 2.25});
    qz::LibraryTrack plain = makeTrack("/m/z.mod", "m/sub", "", "amiga", "XM");
    plain.entry = "in/z.mod";
    rows.add(plain);
    rows.commit();

    const std::string trickyFields =
        R"("ref":"/m/q\"b\\s.mod","file":"/m/q\"b\\s.mod","entry":"","name":"q\"b\\s.mod","folder":"m",)"
        R"("backend":"openmpt","format":"MOD","player":"player","platform":"platform-x","platformName":"platform-x",)"
        R"("title":"Tab\u0009here","author":"Ünïcode","subsongs":3,"startSubsong":1,"duration":83.500)";
    const std::string plainFields =
        R"("ref":"/m/z.mod","file":"/m/z.mod","entry":"in/z.mod","name":"z.mod","folder":"m/sub",)"
        R"("backend":"openmpt","format":"XM","player":"player","platform":"amiga","platformName":)" +
        qz::json::string(qz::platformName("amiga")) +
        R"(,"title":"","author":"","subsongs":1,"startSubsong":0,"duration":null)";

    EXPECT_EQ(std::string(api().search(handle, "", "", "", "", 1, 0, 200)),
              R"({"total":2,"tracks":[{)" + trickyFields + "},{" + plainFields + "}]}");
    // Folder m without recursion counts the one track that lies directly in it; the one in m/sub
    // is left out. The offset of 1 is already past it, so the page is empty while the total stays
    // 1.
    EXPECT_EQ(std::string(api().search(handle, "", "", "", "m", 0, 1, 5)), R"({"total":1,"tracks":[]})");
    EXPECT_EQ(std::string(api().track(handle, "/m/q\"b\\s.mod")),
              "{" + trickyFields + R"(,"durations":[1.000,null,2.250]})");
    EXPECT_EQ(std::string(api().track(handle, "/m/z.mod")), "{" + plainFields + R"(,"durations":[]})");
    EXPECT_EQ(std::string(api().facets(handle, "", "", "", "")),
              R"({"platforms":[{"id":"amiga","name":)" + qz::json::string(qz::platformName("amiga")) +
                  R"(,"count":1},{"id":"platform-x","name":"platform-x","count":1}],)"
                  R"("formats":[{"name":"MOD","count":1},{"name":"XM","count":1}]})");
    EXPECT_EQ(std::string(api().folders(handle, "", "", "", "")), R"([{"name":"m","count":2}])");
    EXPECT_EQ(std::string(api().folders(handle, "", "", "", "m")), R"([{"name":"sub","count":1}])");

    const std::int64_t id = api().playlist_create(handle, "A \"list\"");
    // The second line has no subsong and names a track the library does not have. The entry is
    // kept all the same, with null for both.
    ASSERT_EQ(api().playlist_set_entries(handle, id, "2\t/m/z.mod\tZed\n\t/gone\tGone\n"), 0);
    EXPECT_EQ(std::string(api().playlist_entries(handle, id)),
              R"([{"ref":"/m/z.mod","subsong":2,"name":"Zed","track":{)" + plainFields +
                  R"(}},{"ref":"/gone","subsong":null,"name":"Gone","track":null}])");
    EXPECT_EQ(std::string(api().playlists(handle)),
              "[{\"id\":" + std::to_string(id) + R"(,"name":"A \"list\"","count":2}])");

    qz::test::writeBytes(dir.path() / "here.mod", {1});
    // The file here.mod exists beside the list and is the one entry counted; the web address and
    // missing.mod make the two missing. One byte is enough for the file, as it need not be
    // playable.
    const std::string m3u = "#PLAYLIST:Imported\nhere.mod\nhttp://example.invalid/x\nmissing.mod\n";
    qz::test::writeBytes(dir.path() / "in.m3u", std::vector<std::uint8_t>(m3u.begin(), m3u.end()));
    EXPECT_EQ(std::string(api().playlist_import(handle, at("in.m3u").c_str())),
              "{\"id\":" + std::to_string(id + 1) + R"(,"name":"Imported","count":1,"missing":2})");
    ASSERT_EQ(api().playlist_export(handle, id + 1, at("out.m3u").c_str()), 0);
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "out.m3u"));
}

TEST_F(LibraryC, QueryListsSplitOnLineFeedsOnly) {
    RowWriter rows(database());
    rows.add(makeTrack("/a", "", "", "amiga", "MOD"));
    rows.add(makeTrack("/b", "", "", "pc", "XM"));
    rows.add(makeTrack("/c", "", "", "c64", "SID"));
    rows.commit();
    const struct {
        const char* platforms;
        const char* formats;
        int total;
    } cases[] = {
        {"amiga\n\npc\n", "", 2}, {"pc\r", "", 0}, {"", "SID\nXM", 2}, {"\n", "\n\n", 3}, {nullptr, nullptr, 3}};
    for (const auto& c : cases) {
        // Empty lines are dropped, so the first case asks for two platforms and a list of line
        // feeds alone filters nothing. A carriage return stays part of the name: pc with one
        // matches no row. The limit of 0 leaves just the total.
        const std::string text = api().search(handle, "", c.platforms, c.formats, "", 1, 0, 0);
        EXPECT_EQ(text, "{\"total\":" + std::to_string(c.total) + ",\"tracks\":[]}")
            << (c.platforms ? c.platforms : "");
    }
}

struct EntryCase {
    const char* lines;
    const char* error; // nullptr: accepted
    const char* entries;
};

TEST_F(LibraryC, EntryLines) {
    // A line is subsong, tab, reference, tab, name, and the name runs to the line feed, with
    // further tabs and a carriage return in it. The number may be left out, and may have a space
    // or a plus in front but nothing after it; it must not be negative, and 99999999999 is too
    // large.
    const EntryCase cases[] = {
        {"", nullptr, "[]"},
        {"\n\n", nullptr, "[]"},
        {"\t/r\t", nullptr, R"([{"ref":"/r","subsong":null,"name":"","track":null}])"},
        {" 3\t/r\tname\twith tab\r", nullptr,
         R"([{"ref":"/r","subsong":3,"name":"name\u0009with tab\u000d","track":null}])"},
        {"+3\t\tempty ref\n\n0\t/a\tA", nullptr,
         R"([{"ref":"","subsong":3,"name":"empty ref","track":null},{"ref":"/a","subsong":0,"name":"A","track":null}])"},
        {"-1\t/r\tn", "voce di playlist non valida: -1\t/r\tn", nullptr},
        // A subsong is a whole number or the line is refused, as any other malformed line.
        {"x\t/r\tn", "voce di playlist non valida: x\t/r\tn", nullptr},
        {"3x\t/r\tn", "voce di playlist non valida: 3x\t/r\tn", nullptr},
        {"3 \t/r\tn", "voce di playlist non valida: 3 \t/r\tn", nullptr},
        {" \t/r\tn", "voce di playlist non valida:  \t/r\tn", nullptr},
        {"+-3\t/r\tn", "voce di playlist non valida: +-3\t/r\tn", nullptr},
        {"99999999999\t/r\tn", "voce di playlist non valida: 99999999999\t/r\tn", nullptr},
        {"1\t/r\tn\n1\t", "voce di playlist non valida: 1\t", nullptr},
        {"1\t/r\r\n", "voce di playlist non valida: 1\t/r\r", nullptr},
        {"no tabs", "voce di playlist non valida: no tabs", nullptr},
    };
    const std::int64_t id = api().queue(handle);
    ASSERT_EQ(api().queue(handle), id);
    for (const EntryCase& c : cases) {
        // Each case starts from this one entry. A refused text must leave it in place, even when
        // its first line is good and only the second is bad.
        ASSERT_EQ(api().playlist_set_entries(handle, id, "7\t/kept\tKept"), 0);
        const int32_t result = api().playlist_set_entries(handle, id, c.lines);
        if (c.error == nullptr) {
            EXPECT_EQ(result, 0) << c.lines;
            EXPECT_STREQ(api().playlist_entries(handle, id), c.entries) << c.lines;
        } else {
            EXPECT_EQ(result, -1) << c.lines;
            EXPECT_STREQ(api().last_error(handle), c.error) << c.lines;
            EXPECT_STREQ(api().playlist_entries(handle, id),
                         R"([{"ref":"/kept","subsong":7,"name":"Kept","track":null}])");
        }
    }
}

TEST_F(LibraryC, EveryFunctionHasItsFailureResult) {
    const std::int64_t id = api().playlist_create(handle, "p");
    const std::int64_t queue = api().queue(handle);
    const std::string playlists = api().playlists(handle);
    // The failing playlists call among the cases below must leave this buffer alone; it is read
    // again at the end.
    const char* playlistsBuffer = api().playlists(handle);
    {
        RowWriter other(database());
        qz::exec(other.db(), "DROP TABLE settings; DROP TABLE subsongs; DROP TABLE tracks; DROP TABLE files;"
                             "DROP TABLE playlist_entries; DROP TABLE playlists;");
    }
    qz::test::writeBytes(dir.path() / "a.mod", {1});
    qz::test::writeBytes(dir.path() / "in.m3u", {'a', '.', 'm', 'o', 'd', '\n'});

    const struct {
        const char* name;
        // Each check looks for the function's own sign of failure: null for lists and searches, -1
        // for numbers and an empty text for root, track and setting, where only the last error
        // tells a failure from a missing value.
        std::function<bool()> failed;
    } cases[] = {
        {"root", [&] { return std::string(api().root(handle)).empty(); }},
        {"set_root", [&] { return api().set_root(handle, "/x") == -1; }},
        {"search", [&] { return api().search(handle, "a", "", "", "", 1, 0, 9) == nullptr; }},
        {"facets", [&] { return api().facets(handle, "", "", "", "") == nullptr; }},
        {"folders", [&] { return api().folders(handle, "", "", "", "") == nullptr; }},
        {"track", [&] { return std::string(api().track(handle, "/a")).empty(); }},
        {"playlists", [&] { return api().playlists(handle) == nullptr; }},
        {"playlist_create", [&] { return api().playlist_create(handle, "x") == -1; }},
        {"playlist_rename", [&] { return api().playlist_rename(handle, id, "x") == -1; }},
        {"playlist_delete", [&] { return api().playlist_delete(handle, id) == -1; }},
        {"playlist_entries", [&] { return api().playlist_entries(handle, id) == nullptr; }},
        {"playlist_set_entries", [&] { return api().playlist_set_entries(handle, queue, "") == -1; }},
        {"playlist_export", [&] { return api().playlist_export(handle, id, at("out.m3u").c_str()) == -1; }},
        {"playlist_import", [&] { return api().playlist_import(handle, at("in.m3u").c_str()) == nullptr; }},
        {"queue", [&] { return api().queue(handle) == -1; }},
        {"setting", [&] { return std::string(api().setting(handle, "k")).empty(); }},
        {"set_setting", [&] { return api().set_setting(handle, "k", "v") == -1; }},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(api().playlist_rename(handle, -5, "x"), -1); // a known message before each call
        EXPECT_TRUE(c.failed()) << c.name;
        EXPECT_EQ(lastError().rfind("database della libreria: no such table: ", 0), 0u)
            << c.name << ": " << lastError();
    }
    EXPECT_EQ(std::string(playlistsBuffer), playlists);
    EXPECT_FALSE(std::string(api().database(handle)).empty());
}

ScanStatusRecord status(LibraryHandle* handle) {
    ScanStatusRecord record;
    // Fills the record with a pattern first, so that a field scan_status does not write shows as
    // 0x55555555 and not as a zero that looks right.
    std::memset(&record, 0x55, sizeof record);
    api().scan_status(handle, &record);
    return record;
}

// Polls as the application does, until the scan thread has stored its result.
ScanStatusRecord waitForScan(LibraryHandle* handle) {
    ScanStatusRecord record = status(handle);
    // No time limit is set: the loop ends only with the scan, so a test that holds the write lock
    // has to release it before waiting here.
    while (record.running != 0) {
        std::this_thread::yield();
        record = status(handle);
    }
    return record;
}

// A write lock on the database from another connection: the scan waits in its first write.
class WriteLock {
public:
    explicit WriteLock(const fs::path& database) : db_(qz::openDatabase(database)) {
        // IMMEDIATE takes the write lock now; a plain BEGIN would take it only at the first write.
        // Other connections can still read meanwhile.
        qz::exec(db_.get(), "BEGIN IMMEDIATE");
    }
    void release() { qz::exec(db_.get(), "COMMIT"); }

private:
    qz::Connection db_;
};

// Eight 32-bit fields with no padding; the first status test relies on this when it walks them all
// from running on.
static_assert(sizeof(ScanStatusRecord) == 32);

class LibraryCScan : public LibraryC {
protected:
    // The junk files are counted and checked by a scan but give no tracks. The root is set once
    // the folder is there; a failed ASSERT leaves only this helper, not the calling test.
    void makeFiles(int count) {
        fs::create_directories(dir.path() / "music" / "many");
        for (int i = 0; i < count; ++i) {
            qz::test::writeBytes(dir.path() / "music" / "many" / (std::to_string(i) + ".bin"),
                                 qz::test::junk(32, static_cast<unsigned>(i)));
        }
        ASSERT_EQ(api().set_root(handle, at("music").c_str()), 0);
    }
};

TEST_F(LibraryCScan, StatusBeforeAndAfterAScan) {
    const ScanStatusRecord fresh = status(handle);
    EXPECT_EQ(std::vector<int32_t>(&fresh.running, &fresh.running + 8), std::vector<int32_t>(8, 0));
    EXPECT_EQ(api().scan(handle), -1);
    EXPECT_STREQ(api().last_error(handle), "cartella della libreria non scelta");

    makeFiles(3);
    qz::test::writeBytes(dir.path() / "music" / "tune.mod",
                         qz::test::readBytes(qz::test::fixture("tecnoballz-data/usr/share/games/tecnoballz/musics/"
                                                               "area2-game.mod")));
    // A result of 0 means only that the scan has started. The three junk files and the tune make 4
    // checked and changed, but just 1 track.
    ASSERT_EQ(api().scan(handle), 0);
    ScanStatusRecord done = waitForScan(handle);
    EXPECT_EQ(done.counting, 0);
    EXPECT_EQ(done.total, 4);
    EXPECT_EQ(done.checked, 4);
    EXPECT_EQ(done.changed, 4);
    EXPECT_EQ(done.tracks, 1);
    EXPECT_EQ(done.removed, 0);
    EXPECT_EQ(done.hasError, 0);
    EXPECT_EQ(std::string(api().search(handle, "", "", "", "", 1, 0, 0)), R"({"total":1,"tracks":[]})");

    fs::remove(dir.path() / "music" / "many" / "0.bin");
    api().cancel_scan(handle); // no scan runs: the next one is not affected
    ASSERT_EQ(api().scan(handle), 0);
    done = waitForScan(handle);
    EXPECT_EQ(done.total, 3);
    EXPECT_EQ(done.changed, 0);
    EXPECT_EQ(done.removed, 1);
}

TEST_F(LibraryCScan, CallsGoOnWhileTheScanWaitsForTheDatabase) {
    makeFiles(5);
    ASSERT_EQ(api().set_setting(handle, "k", "v"), 0);
    // Taken after the files, the root and the setting are in place, since writes to the database
    // need the lock as well.
    WriteLock lock(database());
    ASSERT_EQ(api().scan(handle), 0);

    // The scan now waits for the lock; nothing here waits for the scan.
    ScanStatusRecord record = status(handle);
    EXPECT_EQ(record.running, 1);
    EXPECT_EQ(api().scan(handle), -1);
    EXPECT_STREQ(api().last_error(handle), "scansione già in corso");
    EXPECT_EQ(api().set_root(handle, at("").c_str()), -1);
    EXPECT_STREQ(api().last_error(handle), "scansione in corso");
    EXPECT_EQ(std::string(api().root(handle)), at("music"));
    EXPECT_STREQ(api().setting(handle, "k"), "v");
    EXPECT_STREQ(api().search(handle, "", "", "", "", 1, 0, 10), R"({"total":0,"tracks":[]})");
    EXPECT_STREQ(api().facets(handle, "", "", "", ""), R"({"platforms":[],"formats":[]})");
    record = status(handle);
    // Still 1 after all these calls. A call that waited for the scan would be stuck, as the lock
    // is released only below.
    EXPECT_EQ(record.running, 1);
    EXPECT_EQ(record.removed, 0);

    lock.release();
    record = waitForScan(handle);
    EXPECT_EQ(record.checked, 5);
    EXPECT_EQ(record.hasError, 0);
}

TEST_F(LibraryCScan, StatusReadWhileTheScanWrites) {
    makeFiles(1500);
    ASSERT_EQ(api().scan(handle), 0);
    ScanStatusRecord previous = status(handle);
    int reads = 1;
    while (previous.running != 0) {
        const ScanStatusRecord now = status(handle);
        // The counters must not fall during a scan, and checked must not pass total within one
        // record. Once counting is over, total has to be final.
        EXPECT_GE(now.checked, previous.checked);
        EXPECT_GE(now.changed, previous.changed);
        EXPECT_LE(now.checked, now.total);
        if (now.running != 0 && now.counting == 0) {
            EXPECT_EQ(now.total, 1500);
        }
        previous = now;
        ++reads;
    }
    EXPECT_GT(reads, 1);
    EXPECT_EQ(previous.checked, 1500);
}

TEST_F(LibraryCScan, ACancelledScanRemovesNothing) {
    makeFiles(4);
    ASSERT_EQ(api().scan(handle), 0);
    waitForScan(handle);
    fs::remove(dir.path() / "music" / "many" / "1.bin");
    // Holds the second scan in its first write, so that the cancel comes before any file is
    // checked. Without the lock the scan could finish first and count 1.bin as removed.
    WriteLock lock(database());
    ASSERT_EQ(api().scan(handle), 0);
    api().cancel_scan(handle);
    lock.release();
    const ScanStatusRecord record = waitForScan(handle);
    EXPECT_EQ(record.checked, 0);
    EXPECT_EQ(record.removed, 0);
    EXPECT_EQ(record.hasError, 0);
    // Two scans were started and the number went up for both, cancelled or not.
    EXPECT_EQ(api().setting(handle, "scan"), std::string("2"));
}

TEST_F(LibraryCScan, AFailedScanReportsOnEveryStatus) {
    makeFiles(2);
    // The scan reads this setting as a number, and letters make std::stoll throw; the text of that
    // exception comes out as the last error.
    ASSERT_EQ(api().set_setting(handle, "scan", "letters"), 0);
    ASSERT_EQ(api().scan(handle), 0);
    ScanStatusRecord record = waitForScan(handle);
    EXPECT_EQ(record.hasError, 1);
    EXPECT_EQ(record.total, 2);
    EXPECT_EQ(record.removed, 0);
    EXPECT_STREQ(api().last_error(handle), "stoll");
    // Puts another message in place. The next status call has to bring the scan's error back.
    EXPECT_EQ(api().playlist_rename(handle, 77, "x"), -1);
    record = status(handle);
    EXPECT_EQ(record.hasError, 1);
    EXPECT_STREQ(api().last_error(handle), "stoll");

    ASSERT_EQ(api().set_setting(handle, "scan", "1"), 0);
    ASSERT_EQ(api().scan(handle), 0);
    EXPECT_EQ(waitForScan(handle).hasError, 0);
}

TEST_F(LibraryCScan, ClosingDuringAScanWaitsForIt) {
    makeFiles(300);
    ASSERT_EQ(api().scan(handle), 0);
    api().close(handle);
    // The old handle is gone, so TearDown needs this new one to close. It has to start with no
    // scan running, whatever the old one was doing when it closed.
    handle = api().open(database().c_str());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(status(handle).running, 0);
}

} // namespace
