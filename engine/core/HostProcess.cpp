#include "core/HostProcess.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qz {
namespace {

[[noreturn]] void fail(const char* what, int error = errno) {
    throw std::system_error(error, std::generic_category(), what);
}

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

struct FileActionsDeleter {
    void operator()(posix_spawn_file_actions_t* actions) const { posix_spawn_file_actions_destroy(actions); }
};

// The whole input in an in-memory file: the child reads it at its own pace, and nothing here can
// block on a child that never reads.
int inputFile(std::span<const std::uint8_t> input) {
    Descriptor file{memfd_create("quaverlark-host-input", MFD_CLOEXEC)};
    if (file.fd < 0) {
        fail("memfd_create");
    }
    for (std::size_t written = 0; written < input.size();) {
        const ssize_t n = write(file.fd, input.data() + written, input.size() - written);
        if (n < 0 && errno != EINTR) {
            fail("write");
        }
        written += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    if (lseek(file.fd, 0, SEEK_SET) != 0) {
        fail("lseek");
    }
    return std::exchange(file.fd, -1);
}

} // namespace

HostProcess::HostProcess(const std::vector<std::string>& arguments, std::span<const std::uint8_t> input) {
    const Descriptor in{inputFile(input)};
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        fail("pipe2");
    }
    Descriptor reading{ends[0]};
    const Descriptor writing{ends[1]};

    const auto check = [](int error, const char* what) {
        if (error != 0) {
            fail(what, error);
        }
    };
    posix_spawn_file_actions_t actions;
    check(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
    const std::unique_ptr<posix_spawn_file_actions_t, FileActionsDeleter> owned(&actions);
    // dup2 clears close-on-exec on the copies; nothing else of this process reaches the child.
    check(posix_spawn_file_actions_adddup2(&actions, in.fd, 0), "posix_spawn_file_actions_adddup2");
    check(posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0), "posix_spawn_file_actions_addopen");
    check(posix_spawn_file_actions_adddup2(&actions, writing.fd, 3), "posix_spawn_file_actions_adddup2");
    check(posix_spawn_file_actions_addclosefrom_np(&actions, 4), "posix_spawn_file_actions_addclosefrom_np");
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    check(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), "posix_spawn");
    answer = std::exchange(reading.fd, -1);
}

HostProcess::~HostProcess() {
    close(answer);
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

HostProcess::Read HostProcess::read(void* out, std::size_t size, std::chrono::milliseconds patience) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + patience;
    auto* to = static_cast<std::uint8_t*>(out);
    while (size > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd wanted{answer, POLLIN, 0};
        const int ready = poll(&wanted, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            fail("poll");
        }
        if (ready == 0) {
            return Read::late;
        }
        const ssize_t n = ::read(answer, to, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            return Read::closed;
        }
        to += n;
        size -= static_cast<std::size_t>(n);
    }
    return Read::done;
}

} // namespace qz
