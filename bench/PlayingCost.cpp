// What playing costs while nothing else happens: a module played for 20 s on the null device, at
// Vividtone amounts 0 and 1. It reports the whole process's CPU as a percentage of one core and how
// often the render thread went to sleep and woke again, per second (its voluntary context switches),
// with the render thread's own share of the CPU.
#include "core/Player.h"
#include "decoders/chip/OpenMptDecoder.h"

#include "support/Fixtures.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr double kSeconds = 20;

std::set<int> threadIds() {
    std::set<int> ids;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
        ids.insert(std::stoi(task.path().filename().string()));
    }
    return ids;
}

long voluntarySwitches(int thread) {
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0) {
            return std::stol(line.substr(key.size()));
        }
    }
    return -1;
}

// Time the thread has run, from the scheduler's own count in nanoseconds.
double threadSeconds(int thread) {
    std::ifstream schedstat("/proc/self/task/" + std::to_string(thread) + "/schedstat");
    double nanoseconds = 0;
    schedstat >> nanoseconds;
    return nanoseconds / 1e9;
}

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void playModule(benchmark::State& state) {
    setenv("QUAVERLARK_AUDIO", "null", 1);
    const fs::path path = qz::test::fixture("tecnoballz-data/usr/share/games/tecnoballz/musics/tecnoballz.mod");
    const qz::SourceFile source{path, qz::test::readBytes(path), {}};
    for (auto _ : state) {
        const std::set<int> before = threadIds();
        qz::Player player(48000);
        // The player starts the device's thread and then its render thread: the newest one is the latter.
        const std::set<int> after = threadIds();
        int renderThread = 0;
        int deviceThread = 0;
        for (const int id : after) {
            if (!before.contains(id)) {
                deviceThread = renderThread;
                renderThread = std::max(renderThread, id);
            }
        }
        player.setVividtone(static_cast<float>(state.range(0)));
        player.play(qz::OpenMptDecoderFactory().open(source, {48000}));
        const long switches = voluntarySwitches(renderThread);
        const double cpu = processSeconds();
        const double renderCpu = threadSeconds(renderThread);
        const double deviceCpu = threadSeconds(deviceThread);
        std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
        state.counters["cpu%"] = 100 * (processSeconds() - cpu) / kSeconds;
        state.counters["render cpu%"] = 100 * (threadSeconds(renderThread) - renderCpu) / kSeconds;
        state.counters["device cpu%"] = 100 * (threadSeconds(deviceThread) - deviceCpu) / kSeconds;
        state.counters["wakeups/s"] = static_cast<double>(voluntarySwitches(renderThread) - switches) / kSeconds;
        if (player.status().state != 1) {
            state.SkipWithError("the module did not play for the whole time");
        }
    }
}
BENCHMARK(playModule)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
