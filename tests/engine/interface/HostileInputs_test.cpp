// Files made to cost a player without bound, driven through the loaded library as the application
// drives it: each must end at once with its message, within a bound on time and on memory.
#include "EngineApi.h"

#include "library/library.h"
#include "support/Deflate.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <functional>

namespace qz {
namespace {

using test::api;
using test::deflateZeros;
using test::gzipZeros;

// Only catches a hang: the refusals below take milliseconds.
constexpr double kSeconds = 20;
// Far below what inflating any of these files whole would take.
constexpr long kGrowthMiB = 256;

long peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void put(std::vector<std::uint8_t>& to, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        to.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// A zip whose `count` members each inflate to `size` zero bytes from the same small deflate stream.
std::vector<std::uint8_t> zipBomb(int count, std::uint32_t size) {
    std::uint32_t crc = 0;
    const std::vector<std::uint8_t> data = deflateZeros(size, -15, crc);
    std::vector<std::uint8_t> zip;
    std::vector<std::uint8_t> directory;
    for (int i = 0; i < count; ++i) {
        const std::string name = "part" + std::to_string(i) + ".mod";
        const auto offset = static_cast<std::uint32_t>(zip.size());
        const auto common = [&](std::vector<std::uint8_t>& to) {
            put(to, 20, 2); // version needed
            put(to, 0, 2);  // flags
            put(to, 8, 2);  // deflated
            put(to, 0, 2);  // time
            put(to, 0x21, 2);
            put(to, crc, 4);
            put(to, static_cast<std::uint32_t>(data.size()), 4);
            put(to, size, 4);
            put(to, static_cast<std::uint32_t>(name.size()), 2);
            put(to, 0, 2);
        };
        put(zip, 0x04034b50, 4);
        common(zip);
        zip.insert(zip.end(), name.begin(), name.end());
        zip.insert(zip.end(), data.begin(), data.end());
        put(directory, 0x02014b50, 4);
        put(directory, 20, 2); // made by
        common(directory);
        put(directory, 0, 2); // comment
        put(directory, 0, 2); // disk
        put(directory, 0, 2); // internal attributes
        put(directory, 0, 4); // external attributes
        put(directory, offset, 4);
        directory.insert(directory.end(), name.begin(), name.end());
    }
    const auto directoryAt = static_cast<std::uint32_t>(zip.size());
    zip.insert(zip.end(), directory.begin(), directory.end());
    put(zip, 0x06054b50, 4);
    put(zip, 0, 4);
    put(zip, static_cast<std::uint32_t>(count), 2);
    put(zip, static_cast<std::uint32_t>(count), 2);
    put(zip, static_cast<std::uint32_t>(directory.size()), 4);
    put(zip, directoryAt, 4);
    put(zip, 0, 2);
    return zip;
}

// A standard MIDI file whose notes lie years apart: one tick lasts 16.7 seconds, and 64 waits of
// the longest delta a file can state follow each other.
std::vector<std::uint8_t> endlessMidi() {
    std::vector<std::uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF};
    for (int i = 0; i < 64; ++i) {
        const std::vector<std::uint8_t> event = {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x40};
        track.insert(track.end(), event.begin(), event.end());
    }
    const std::vector<std::uint8_t> end = {0x00, 0xFF, 0x2F, 0x00};
    track.insert(track.end(), end.begin(), end.end());
    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 1, 'M', 'T', 'r', 'k'};
    for (int shift = 24; shift >= 0; shift -= 8) {
        file.push_back(static_cast<std::uint8_t>(track.size() >> shift));
    }
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

struct Library {
    void* module = dlopen(QZ_BIN_DIR "/libquaverlark.so", RTLD_NOW | RTLD_LOCAL);
    template <typename Function> Function bind(const char* name) const {
        return reinterpret_cast<Function>(dlsym(module, name));
    }
    decltype(&qz_library_open) open = bind<decltype(&qz_library_open)>("qz_library_open");
    decltype(&qz_library_close) close = bind<decltype(&qz_library_close)>("qz_library_close");
    decltype(&qz_library_last_error) lastError = bind<decltype(&qz_library_last_error)>("qz_library_last_error");
    decltype(&qz_library_search) search = bind<decltype(&qz_library_search)>("qz_library_search");
    decltype(&qz_library_playlist_import) import =
        bind<decltype(&qz_library_playlist_import)>("qz_library_playlist_import");
};

const Library& library() {
    static const Library loaded;
    return loaded;
}

// The rows below run inside the fixture and reach what a test of it may use.
class HostileInputs : public test::InterfaceTest {
public:
    using InterfaceTest::engine;
    using InterfaceTest::work;
    using InterfaceTest::write;

    // The export's outcome once its thread has ended.
    std::string exported(const std::filesystem::path& song, const std::filesystem::path& out) {
        if (api().qz_engine_export(engine, song.c_str(), -1, out.c_str(), 0.0f, nullptr, 0, nullptr, nullptr,
                                   nullptr) != 0) {
            return api().qz_engine_last_error(engine);
        }
        QzExportStatus status{};
        EXPECT_TRUE(eventually([&] {
            api().qz_engine_export_status(engine, &status);
            return status.running == 0;
        }));
        return status.failed != 0 ? api().qz_engine_export_error(engine) : "exported";
    }

    // The play's outcome: "played", or its failure.
    std::string played(const std::filesystem::path& song) {
        return api().qz_engine_play(engine, song.c_str()) == 0 ? "played" : api().qz_engine_last_error(engine);
    }

    // Opens a library on the file and searches it: the search's failure, or what opening said.
    std::string searched(const std::filesystem::path& database) {
        LibraryHandle* handle = library().open(database.c_str());
        if (handle == nullptr) {
            return "not opened";
        }
        const char* page = library().search(handle, "", "", "", "", 1, 0, 100);
        std::string outcome = page == nullptr ? library().lastError(handle) : page;
        library().close(handle);
        return outcome;
    }
};

struct Hostile {
    const char* name;
    // Makes the file in the work folder and sets the engine on it; the outcome's text.
    std::function<std::string(HostileInputs&)> run;
    std::string outcome;
};

class HostileInput : public HostileInputs, public testing::WithParamInterface<Hostile> {};

TEST_P(HostileInput, EndsAtOnceWithItsMessage) {
    const Hostile& hostile = GetParam();
    const long before = peakMiB();
    const auto started = std::chrono::steady_clock::now();
    const std::string outcome = hostile.run(*this);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(outcome.starts_with(hostile.outcome)) << outcome;
    EXPECT_LT(seconds, kSeconds);
    EXPECT_LT(peakMiB() - before, kGrowthMiB);
    EXPECT_TRUE(tmp.extractionFolders().empty()) << "nothing stays extracted";
}

const Hostile kHostile[] = {
    {"GzipOfAGibibyteOfZerosNamedAsAModule",
     [](HostileInputs& t) {
         const auto bomb = gzipZeros(std::uint64_t{1} << 30);
         return t.played(t.write("zeros.mod", std::string(bomb.begin(), bomb.end())));
     },
     "file compresso che si espande oltre 256 MiB"},
    {"GzipWhoseTrailerUnderstatesItsSize",
     [](HostileInputs& t) {
         auto bomb = gzipZeros(std::uint64_t{300} << 20);
         bomb[bomb.size() - 4] = 100; // 100 bytes, as a size past 4 GiB wraps around to
         bomb[bomb.size() - 3] = bomb[bomb.size() - 2] = bomb[bomb.size() - 1] = 0;
         return t.played(t.write("short.vgz", std::string(bomb.begin(), bomb.end())));
     },
     "formato non riconosciuto"},
    {"ZipOfSixteen250MiBMembers",
     [](HostileInputs& t) {
         const auto bomb = zipBomb(16, 250u << 20);
         const auto path = t.write("bomb.zip", std::string(bomb.begin(), bomb.end()));
         const char* tracks = api().qz_engine_collect(t.engine, path.c_str());
         return tracks != nullptr ? std::string(tracks) : std::string(api().qz_engine_last_error(t.engine));
     },
     "archivio troppo grande da estrarre"},
    {"MidiWhoseNotesLieYearsApart",
     [](HostileInputs& t) {
         const auto midi = endlessMidi();
         const auto path = t.write("years.mid", std::string(midi.begin(), midi.end()));
         const std::string outcome = t.exported(path, t.work.path() / "years.wav");
         EXPECT_FALSE(std::filesystem::exists(t.work.path() / "years.wav"));
         return outcome;
     },
     "brano troppo lungo da esportare (oltre 24 ore)"},
    {"DatabaseOfNoise",
     [](HostileInputs& t) {
         std::string noise(4096, '\0');
         std::uint32_t seed = 3;
         for (char& c : noise) {
             seed = seed * 1103515245u + 12345u;
             c = static_cast<char>(seed >> 16);
         }
         return t.searched(t.write("library.db", noise));
     },
     "not opened"},
    {"M3uEntryWithANamePartOver255Bytes",
     [](HostileInputs& t) {
         t.write("a.mod", "x");
         const auto list = t.write("list.m3u", "a.mod\n" + std::string(300, 'n') + ".mod\n");
         LibraryHandle* handle = library().open((t.work.path() / "library.db").c_str());
         const char* imported = library().import(handle, list.c_str());
         std::string outcome = imported != nullptr ? imported : library().lastError(handle);
         library().close(handle);
         return outcome;
     },
     R"({"id":1,"name":"list","count":1,"missing":1})"},
};

INSTANTIATE_TEST_SUITE_P(Bounded, HostileInput, testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<Hostile>& row) { return std::string(row.param.name); });

} // namespace
} // namespace qz
