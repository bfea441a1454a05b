#include "library/Library.h"

#include "core/BuiltinDecoders.h"
#include "core/Exporter.h"
#include "engine/library/LibraryRows.h"
#include "support/FileSizeLimit.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using qz::test::failureOf;
using qz::test::readBytes;

Bytes wavBytes(std::uint32_t frames, std::uint8_t seed) {
    const auto le = [](Bytes& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    Bytes out = {'R', 'I', 'F', 'F'};
    le(out, 36 + frames * 2, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    le(out, 16, 4);
    le(out, 1, 2);
    le(out, 1, 2);
    le(out, 8000, 4);
    le(out, 16000, 4);
    le(out, 2, 2);
    le(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    le(out, frames * 2, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        le(out, (i * (37u + seed) * 64u) & 0xFFFF, 2);
    }
    return out;
}

bool writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

// A tmpfs of the given size mounted at folder, in a mount namespace of this process alone (a user
// namespace too when the process is not privileged). False where the machine allows neither.
bool mountSmallTmpfs(const fs::path& folder, std::size_t bytes) {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWNS) != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeText("/proc/self/setgroups", "deny") ||
            !writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            return false;
        }
    }
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
}

// Writes into the file until the file system refuses.
void fill(const fs::path& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::vector<char> block(4096, 'x');
    while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
}

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root);
        fs::create_directories(full);
        for (int i = 0; i < kTracks; ++i) {
            qz::test::writeBytes(root / ("tone" + std::to_string(i) + ".wav"),
                                 wavBytes(800, static_cast<std::uint8_t>(i)));
        }
    }

    std::vector<qz::PlaylistEntry> entries(int count, std::size_t nameLength) const {
        std::vector<qz::PlaylistEntry> list;
        for (int i = 0; i < count; ++i) {
            list.push_back({(root / ("tone" + std::to_string(i % kTracks) + ".wav")).string(), i / kTracks,
                            std::string(nameLength, static_cast<char>('a' + i % 26)), std::nullopt});
        }
        return list;
    }

    static std::vector<std::string> refsAndNames(const std::vector<qz::PlaylistEntry>& list) {
        std::vector<std::string> lines;
        for (const auto& entry : list) {
            lines.push_back(entry.ref + "|" + std::to_string(entry.subsong.value_or(-1)) + "|" + entry.name);
        }
        return lines;
    }

    // Everything the library and the exporter write goes to a full file system: each write fails
    // with a message, leaves no cut file and the database as it was; once there is room, the next
    // scan completes. Runs in a child process (mounting needs a namespace of its own) and answers
    // what went wrong, one line each.
    std::vector<std::string> onAFullDisk(bool& mounted) {
        std::vector<std::string> failures;
        const auto expect = [&](bool ok, const std::string& what) {
            if (!ok) {
                failures.push_back(what);
            }
        };
        mounted = mountSmallTmpfs(full, 2 << 20);
        qz::Library library(full / "library.db");
        library.setRoot(root);
        const std::int64_t id = library.createPlaylist("lista");
        const std::vector<qz::PlaylistEntry> kept = entries(5, 10);
        library.setPlaylistEntries(id, kept);
        const fs::path m3u = full / "lista.m3u";
        library.exportM3u(id, m3u);
        const Bytes m3uBefore = readBytes(m3u);

        std::optional<qz::test::FileSizeLimit> limit;
        if (mounted) {
            fill(full / "filler");
        } else {
            limit.emplace(0);
        }

        const std::string stored = failureOf([&] { library.setPlaylistEntries(id, entries(4000, 600)); });
        expect(stored.starts_with("database della libreria: "), "storing a long playlist: " + stored);
        expect(refsAndNames(library.playlistEntries(id)) == refsAndNames(kept), "the playlist changed");

        qz::ScanProgress progress;
        std::optional<qz::ScanResult> scanned;
        const std::string scan = failureOf([&] { scanned = library.scan(progress, std::atomic<bool>{false}, 1); });
        expect(!scanned || scanned->incomplete, "a scan on a full disk reported itself complete");
        expect(scanned || scan.starts_with("database della libreria: "), "scanning: " + scan);

        expect(failureOf([&] { library.exportM3u(id, m3u); }) == "impossibile scrivere lista.m3u",
               "exporting over a playlist did not fail");
        expect(readBytes(m3u) == m3uBefore, "the exported playlist was cut");
        expect(failureOf([&] { library.exportM3u(id, full / "nuova.m3u"); }) == "impossibile scrivere nuova.m3u",
               "exporting a new playlist did not fail");

        qz::DecoderRegistry registry;
        qz::registerBuiltinDecoders(registry);
        const auto decoder = registry.open(qz::probeSourceFile(root / "tone0.wav"), qz::OutputSpec{});
        qz::ExportOptions options;
        options.outputPath = full / "tone.wav";
        const std::string exported = failureOf([&] { qz::exportTrack(*decoder, options, {}, {}); });
        expect(exported == "errore di scrittura del file WAV", "exporting audio: " + exported);

        for (const auto& entry : fs::directory_iterator(full)) {
            const std::string name = entry.path().filename().string();
            expect(name == "filler" || name == "lista.m3u" || name.starts_with("library.db"), "left behind: " + name);
        }

        limit.reset();
        fs::remove(full / "filler");
        {
            qz::test::RowWriter db(full / "library.db");
            qz::Statement check(db.db(), "PRAGMA integrity_check");
            expect(check.step() && check.text(0) == "ok", "the database is damaged");
        }
        const qz::ScanResult after = library.scan(progress, std::atomic<bool>{false}, 1);
        expect(!after.incomplete && after.tracks == kTracks,
               "the scan after the disk had room again found " + std::to_string(after.tracks) + " tracks");
        expect(refsAndNames(library.playlistEntries(id)) == refsAndNames(kept), "the playlist changed later");
        return failures;
    }

    static constexpr int kTracks = 40;
    qz::test::TempDir dir;
    fs::path root = dir.path() / "music";
    fs::path full = dir.path() / "full";
};

TEST_F(FullDisk, WritesFailWithAMessageAndLoseNothing) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        std::string text;
        try {
            bool mounted = false;
            for (const std::string& failure : onAFullDisk(mounted)) {
                text += failure + "\n";
            }
            text += mounted ? "#tmpfs" : "#file size limit";
        } catch (const std::exception& error) {
            text += std::string("failed: ") + error.what() + "\n";
        }
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t wrote = write(report[1], text.data() + done, text.size() - done);
            done += wrote > 0 ? static_cast<std::size_t>(wrote) : text.size();
        }
        _exit(0);
    }
    close(report[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with status " << status;
    const std::size_t mode = text.rfind('#');
    ASSERT_NE(mode, std::string::npos) << text;
    RecordProperty("full", text.substr(mode + 1));
    EXPECT_EQ(text.substr(0, mode), "") << "on a full disk made by " << text.substr(mode + 1);
}

} // namespace
