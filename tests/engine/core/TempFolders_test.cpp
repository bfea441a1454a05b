#include "core/TempFolders.h"

#include "support/PrivateTmp.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace qz {
namespace {

// Runs body in a forked child; returns once the child has ended with the code body returned.
// The child never returns into the test runner.
template <typename Body> int inChild(Body&& body) {
    const pid_t child = fork();
    if (child == 0) {
        body();
        _exit(99); // body ends the process itself
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::filesystem::path readPath(int fd) {
    std::array<char, 4096> buffer{};
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    return n > 0 ? std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(n)))
                 : std::filesystem::path();
}

void makeFolder(const std::filesystem::path& folder, const std::optional<std::string>& mark) {
    std::filesystem::create_directory(folder);
    if (mark) {
        test::writeBytes(folder / kOwnerMarkName, std::vector<std::uint8_t>(mark->begin(), mark->end()));
    }
}

TEST(TempFolders, FoldersOfTheProcessGoWhenItEndsNormally) {
    test::PrivateTmp tmp;
    std::array<int, 2> channel{};
    ASSERT_EQ(pipe(channel.data()), 0);
    const int code = inChild([&] {
        const std::filesystem::path folder = createTempFolder();
        const std::string text = folder.string();
        if (write(channel[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            _exit(1);
        }
        std::exit(0);
    });
    close(channel[1]);
    const std::filesystem::path folder = readPath(channel[0]);
    close(channel[0]);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(folder.parent_path(), tmp.path());
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(TempFolders, StaleFoldersAreThoseOfProcessesThatAreGone) {
    test::PrivateTmp tmp;
    std::array<int, 2> toParent{};
    std::array<int, 2> toChild{};
    ASSERT_EQ(pipe(toParent.data()), 0);
    ASSERT_EQ(pipe(toChild.data()), 0);
    const pid_t child = fork();
    if (child == 0) {
        const std::string text = createTempFolder().string();
        char go = 0;
        const bool ok = write(toParent[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                        read(toChild[0], &go, 1) == 1;
        _exit(ok ? 0 : 1); // killed, in effect: no exit handlers run
    }
    close(toParent[1]);
    close(toChild[0]);
    const std::filesystem::path childFolder = readPath(toParent[0]);
    close(toParent[0]);
    ASSERT_FALSE(childFolder.empty());

    const std::filesystem::path own = createTempFolder();
    const auto t = tmp.path();
    makeFolder(t / "quaverlark-1", "another-boot 1 1\n");
    makeFolder(t / "quaverlark-2", "garbage");
    makeFolder(t / "quaverlark-3", std::nullopt);
    makeFolder(t / "quaverlark-x", "another-boot 1 1\n");
    makeFolder(t / "target", "another-boot 1 1\n");
    std::filesystem::create_directory_symlink(t / "target", t / "quaverlark-4");

    removeStaleTempFolders();
    EXPECT_TRUE(std::filesystem::exists(childFolder)) << "its process still runs";
    EXPECT_TRUE(std::filesystem::exists(own));
    EXPECT_FALSE(std::filesystem::exists(t / "quaverlark-1")) << "made before the last boot";
    EXPECT_TRUE(std::filesystem::exists(t / "quaverlark-2")) << "no readable mark";
    EXPECT_TRUE(std::filesystem::exists(t / "quaverlark-3")) << "no mark";
    EXPECT_TRUE(std::filesystem::exists(t / "quaverlark-x")) << "not a name of ours";
    EXPECT_TRUE(std::filesystem::is_symlink(t / "quaverlark-4")) << "a link is not a folder of ours";
    EXPECT_TRUE(std::filesystem::exists(t / "target" / kOwnerMarkName));

    ASSERT_EQ(write(toChild[1], "g", 1), 1);
    close(toChild[1]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(std::filesystem::exists(childFolder)) << "a killed process leaves its folder";
    removeStaleTempFolders();
    EXPECT_FALSE(std::filesystem::exists(childFolder));
    EXPECT_TRUE(std::filesystem::exists(own));
    removeTempFolder(own);
    EXPECT_FALSE(std::filesystem::exists(own));
}

} // namespace
} // namespace qz
