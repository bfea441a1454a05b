#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <sys/types.h>

namespace qz {

// A helper program run in a child process, so that whatever crashes or hangs in it costs only the
// child. The child reads its input from standard input (an in-memory file holding all of it, there
// from the start), writes its answer on descriptor 3 (a pipe to this object), keeps the engine's
// standard error and has its standard output thrown away. The object owns the child: destroying it
// kills and reaps it. Used by one thread at a time.
class HostProcess {
public:
    enum class Read {
        done,   // every byte asked for arrived
        closed, // the child closed its answer (it exited, crashed or was killed) before that
        late,   // not all of it arrived within the time allowed
    };

    // Starts arguments[0] with those arguments. Throws std::system_error when it cannot start.
    HostProcess(const std::vector<std::string>& arguments, std::span<const std::uint8_t> input);
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Fills `out` with the next `size` bytes of the answer, giving up when they take longer than
    // `patience` to arrive.
    Read read(void* out, std::size_t size, std::chrono::milliseconds patience);

private:
    pid_t pid = -1;
    int answer = -1; // the pipe's reading end
};

} // namespace qz
