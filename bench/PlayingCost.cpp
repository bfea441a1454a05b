// What playing costs while nothing else happens: a module played for 20 s on the null device, at
// Vividtone amounts 0 and 1, and through SDL's dummy driver (the second argument 1), which paces its
// device thread the way SDL paces a sound card's. It reports the whole process's CPU as a percentage
// of one core and how often the render and device threads went to sleep and woke again, per second
// (their voluntary context switches), with their own shares of the CPU.
//
// Then the whole program playing the same module for 60 s with its window shown, in the modern (0) and
// the retro (1) skin: the program's CPU as a percentage of one core and in seconds over the minute, read
// from /proc. It needs an X display the size of a laptop screen:
//     xvfb-run -a -s "-screen 0 1440x900x24" bench/bench_PlayingCost --benchmark_filter=Window
#include "core/Player.h"
#include "decoders/chip/OpenMptDecoder.h"
#include "library/Library.h"

#include "support/Fixtures.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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
    if (state.range(1) == 0) {
        setenv("QUAVERLARK_AUDIO", "null", 1);
    } else {
        unsetenv("QUAVERLARK_AUDIO");
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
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
        const long deviceSwitches = voluntarySwitches(deviceThread);
        const double cpu = processSeconds();
        const double renderCpu = threadSeconds(renderThread);
        const double deviceCpu = threadSeconds(deviceThread);
        std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
        state.counters["cpu%"] = 100 * (processSeconds() - cpu) / kSeconds;
        state.counters["render cpu%"] = 100 * (threadSeconds(renderThread) - renderCpu) / kSeconds;
        state.counters["device cpu%"] = 100 * (threadSeconds(deviceThread) - deviceCpu) / kSeconds;
        state.counters["wakeups/s"] = static_cast<double>(voluntarySwitches(renderThread) - switches) / kSeconds;
        state.counters["device wakeups/s"] =
            static_cast<double>(voluntarySwitches(deviceThread) - deviceSwitches) / kSeconds;
        if (player.status().state != 1) {
            state.SkipWithError("the module did not play for the whole time");
        }
    }
}
BENCHMARK(playModule)->ArgsProduct({{0, 1}, {0}})->Args({0, 1})->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

constexpr double kWindowSeconds = 60;
// From the start to a window that plays and has painted its first frames.
constexpr double kSettleSeconds = 6;

// User and system time of a process in seconds; negative once it is gone.
double processSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return -1;
    }
    // The fields after the name, which may hold spaces, in brackets: utime and stime are the 12th and 13th.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i >= 12) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void playWithWindow(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no X display: run it under xvfb-run -s \"-screen 0 1440x900x24\"");
        return;
    }
    const fs::path module = qz::test::fixture("tecnoballz-data/usr/share/games/tecnoballz/musics/tecnoballz.mod");
    const std::string skin = state.range(0) == 0 ? "modern" : "retro";
    for (auto _ : state) {
        const fs::path profile = fs::temp_directory_path() / ("quaverlark-cost-" + std::to_string(getpid()));
        fs::remove_all(profile);
        qz::Library(profile / "quaverlark" / "library.db").setSetting("app.skin", skin);

        std::vector<std::string> settings;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            settings.emplace_back(*variable);
        }
        for (const char* setting : {"QUAVERLARK_AUDIO=null", "QT_QPA_PLATFORM=xcb", "QT_SCALE_FACTOR=1"}) {
            settings.push_back(setting);
        }
        settings.push_back("APPDATA=" + profile.string());
        settings.push_back("XDG_CACHE_HOME=" + profile.string());
        std::vector<char*> environment;
        for (std::string& setting : settings) {
            environment.push_back(setting.data());
        }
        environment.push_back(nullptr);
        std::string program = QZ_BIN_DIR "/quaverlark";
        std::string argument = module.string();
        std::vector<char*> arguments{program.data(), argument.data(), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int failed = posix_spawn(&pid, program.c_str(), &quiet, nullptr, arguments.data(), environment.data());
        posix_spawn_file_actions_destroy(&quiet);
        if (failed != 0) {
            state.SkipWithError("cannot start the program");
            fs::remove_all(profile);
            return;
        }

        std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
        const double before = processSeconds(pid);
        std::this_thread::sleep_for(std::chrono::duration<double>(kWindowSeconds));
        const double after = processSeconds(pid);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        fs::remove_all(profile);
        if (before < 0 || after < 0) {
            state.SkipWithError("the program ended while it played");
            return;
        }
        state.counters["cpu%"] = 100 * (after - before) / kWindowSeconds;
        state.counters["cpu s/60 s"] = (after - before) * 60 / kWindowSeconds;
    }
}
BENCHMARK(playWithWindow)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
