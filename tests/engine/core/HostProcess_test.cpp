/*
 * Each test runs a small /bin/sh script as the child and judges the host by what comes back
 * through read(). The script gets its input on standard input and answers on descriptor 3, and
 * read() reports whether the requested bytes arrived, the child's end closed, or time ran out. The
 * other tests look at the child from outside, through its process id and its descriptor table.
 */
#include "core/HostProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace qz {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

HostProcess shell(const std::string& script, const std::string& input = "") {
    return HostProcess({"/bin/sh", "-c", script}, bytes(input));
}

std::string readText(HostProcess& host, std::size_t size, HostProcess::Read expected = HostProcess::Read::done) {
    std::string text(size, '\0');
    EXPECT_EQ(host.read(text.data(), size, 5s), expected);
    return text;
}

TEST(HostProcess, TheChildReadsItsInputAndAnswersOnDescriptorThreeOnly) {
    // Standard output is thrown away: only what goes to descriptor 3 arrives.
    HostProcess host = shell("echo noise; cat >&3", "the whole input");
    EXPECT_EQ(readText(host, 15), "the whole input");
    char more = 0;
    // cat stops only at end of input, so a closed answer here also shows that the child's input
    // was ended after its last byte.
    EXPECT_EQ(host.read(&more, 1, 5s), HostProcess::Read::closed);
}

TEST(HostProcess, ADeathOrASilenceIsToldApart) {
    const struct {
        const char* script;
        HostProcess::Read result;
    } cases[] = {
        {"printf ab >&3; kill -SEGV $$", HostProcess::Read::closed},
        {"printf ab >&3; exit 0", HostProcess::Read::closed},
        {"printf ab >&3; exec sleep 100", HostProcess::Read::late},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        HostProcess host = shell(c.script);
        // Half of what is asked for arrived before the end.
        char answer[4];
        EXPECT_EQ(host.read(answer, sizeof answer, 300ms), c.result);
    }
}

TEST(HostProcess, DestroyingItKillsAndReapsTheChild) {
    pid_t child = 0;
    {
        // exec lets sleep keep the shell's process id, so the number printed by $$ stays that of
        // the running child.
        HostProcess host = shell("echo $$ >&3; exec sleep 100");
        std::string line;
        // The length of the id is unknown and read() waits for an exact size, hence one byte at a
        // time up to the newline.
        for (char c = 0; c != '\n';) {
            ASSERT_EQ(host.read(&c, 1, 5s), HostProcess::Read::done);
            line += c;
        }
        child = std::stoi(line);
        ASSERT_EQ(kill(child, 0), 0);
    }
    // A killed child that nobody has waited for still accepts signal 0; ESRCH therefore proves the
    // reaping too.
    EXPECT_EQ(kill(child, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(HostProcess, NoOtherDescriptorOfTheEngineReachesTheChild) {
    // Inheritable, as a library's careless descriptor would be, and clear of the child's own 0 to 3.
    const int careless = fcntl(0, F_DUPFD, 50);
    ASSERT_GE(careless, 50);
    const std::string fd = std::to_string(careless);
    HostProcess host = shell("if [ -e /proc/$$/fd/" + fd + " ]; then printf leak >&3; else printf none >&3; fi");
    // Both possible answers have four letters, so a leak shows up as a wrong text and not as a
    // timeout.
    EXPECT_EQ(readText(host, 4), "none");
    close(careless);
}

TEST(HostProcess, AMissingProgramFailsToStart) {
    EXPECT_THROW(HostProcess({"/nonexistent/quaverlark-host"}, {}), std::system_error);
}

} // namespace
} // namespace qz
