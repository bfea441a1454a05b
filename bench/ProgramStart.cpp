// What starting the whole program costs, on an X server of the benchmark's own (Xvfb, 1440x900) whose
// screen lies in a file mapped into memory:
// - FirstPaint: from spawning the program with a module on its command line to the first frame of its
//   window on the screen, seen by polling the screen's pixels every half millisecond until more than a
//   few colours show (a bare mapped window is one colour; a painted one has many);
// - Memory: the program's resident and proportional set sizes 5 s after its start, with nothing given
//   (0), with a module (1) and with a MIDI file on the default SoundFont (2), from /proc smaps_rollup.
// Both start from a profile that one run made beforehand, on the null audio device.
//
// Set QZ_PEER to another player's command (for example "audacious") to measure it the same way in
// each repetition right after ours: it gets the file as its last argument and the benchmark's own
// environment. Its counters are "peer ..." and the ratio ours / peer.
#include "support/Fixtures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kModule = "tecnoballz-data/usr/share/games/tecnoballz/musics/tecnoballz.mod";
const fs::path kMidi = "openttd-openmsx/usr/share/games/openttd/baseset/openmsx/flying_scotsman.mid";

pid_t spawn(std::vector<std::string> arguments, const std::vector<std::string>& extraEnvironment,
            int keepDescriptor = -1) {
    std::vector<std::string> settings;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        settings.emplace_back(*variable);
    }
    settings.insert(settings.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> environment;
    for (std::string& setting : settings) {
        environment.push_back(setting.data());
    }
    environment.push_back(nullptr);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (keepDescriptor >= 0) {
        posix_spawn_file_actions_adddup2(&actions, keepDescriptor, 3);
    }
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        throw std::runtime_error("cannot start " + arguments[0]);
    }
    return pid;
}

void end(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Xvfb with its screen in an XWD file; the pixels are read straight from the mapping.
class Screen {
public:
    Screen() {
        int ready[2];
        if (pipe(ready) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1440x900x24", "-fbdir", dir_.path().string(), "-br",
                      "-nocursor", "-nolisten", "tcp"},
                     {}, ready[1]);
        close(ready[1]);
        std::string number;
        char c = 0;
        while (read(ready[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(ready[0]);
        if (number.empty()) {
            throw std::runtime_error("Xvfb did not start");
        }
        display_ = ":" + number;
        const int file = open((dir_.path() / "Xvfb_screen0").c_str(), O_RDONLY);
        struct stat info {};
        fstat(file, &info);
        size_ = static_cast<std::size_t>(info.st_size);
        map_ = static_cast<const std::uint8_t*>(mmap(nullptr, size_, PROT_READ, MAP_SHARED, file, 0));
        close(file);
        if (map_ == MAP_FAILED) {
            throw std::runtime_error("cannot map the screen");
        }
        // XWD header: big-endian 32-bit words; the pixels follow it and the colour map's 12-byte entries.
        const auto word = [this](int index) {
            const std::uint8_t* p = map_ + 4 * index;
            return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        };
        pixels_ = map_ + word(0) + 12 * word(19);
        width_ = word(4);
        height_ = word(5);
        stride_ = word(12);
    }
    ~Screen() {
        munmap(const_cast<std::uint8_t*>(map_), size_);
        end(pid_);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    const std::string& display() const { return display_; }

    // Distinct 32-bit pixels on a 4-pixel grid, up to the limit.
    std::size_t colours(std::size_t limit) const {
        std::set<std::uint32_t> seen;
        for (std::uint32_t y = 0; y < height_; y += 4) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(pixels_ + static_cast<std::size_t>(y) * stride_);
            for (std::uint32_t x = 0; x < width_; x += 4) {
                seen.insert(row[x] & 0xffffff);
                if (seen.size() >= limit) {
                    return limit;
                }
            }
        }
        return seen.size();
    }

    // A run starts on a screen that has stayed black for 300 ms: the server may still be drawing what
    // the last program left.
    void waitUntilBlack() const {
        Clock::time_point black = Clock::now();
        const Clock::time_point began = black;
        while (Clock::now() - black < std::chrono::milliseconds(300) &&
               Clock::now() - began < std::chrono::seconds(10)) {
            if (colours(2) > 1) {
                black = Clock::now();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    qz::test::TempDir dir_;
    pid_t pid_ = 0;
    std::string display_;
    const std::uint8_t* map_ = nullptr;
    std::size_t size_ = 0;
    const std::uint8_t* pixels_ = nullptr;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t stride_ = 0;
};

// A started player: ours on a profile of its own, or the peer.
struct Player {
    std::vector<std::string> command;
    std::vector<std::string> environment;
};

Player ours(const fs::path& profile) {
    return {{QZ_BIN_DIR "/quaverlark"},
            {"QUAVERLARK_AUDIO=null", "QT_QPA_PLATFORM=xcb", "QT_SCALE_FACTOR=1", "APPDATA=" + profile.string(),
             "XDG_CACHE_HOME=" + profile.string()}};
}

std::optional<Player> peer() {
    const char* command = std::getenv("QZ_PEER");
    if (command == nullptr || *command == '\0') {
        return std::nullopt;
    }
    Player player;
    std::istringstream words(command);
    for (std::string word; words >> word;) {
        player.command.push_back(word);
    }
    return player;
}

pid_t start(const Player& player, const Screen& screen, const std::optional<fs::path>& file) {
    std::vector<std::string> arguments = player.command;
    if (file) {
        arguments.push_back(file->string());
    }
    std::vector<std::string> environment = player.environment;
    environment.push_back("DISPLAY=" + screen.display());
    return spawn(arguments, environment);
}

// Milliseconds from the spawn to the first painted frame; negative when none came within 20 s.
double firstPaint(const Player& player, const Screen& screen, const fs::path& file) {
    constexpr std::size_t kPainted = 8;
    screen.waitUntilBlack();
    const Clock::time_point began = Clock::now();
    const pid_t pid = start(player, screen, file);
    double milliseconds = -1;
    while (Clock::now() - began < std::chrono::seconds(20)) {
        if (screen.colours(kPainted) >= kPainted) {
            milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    end(pid);
    return milliseconds;
}

struct Sizes {
    double rss = -1;
    double pss = -1;
};

// Resident and proportional set sizes in MiB, 5 s after the start.
Sizes memory(const Player& player, const Screen& screen, const std::optional<fs::path>& file) {
    const pid_t pid = start(player, screen, file);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    Sizes sizes;
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
        std::istringstream fields(line);
        std::string key;
        double kib = 0;
        fields >> key >> kib;
        if (key == "Rss:") {
            sizes.rss = kib / 1024;
        } else if (key == "Pss:") {
            sizes.pss = kib / 1024;
        }
    }
    end(pid);
    return sizes;
}

// A profile that one run of ours has made and left, so that the measured runs find it as a listener's.
class Profile {
public:
    explicit Profile(const Screen& screen) {
        const pid_t pid = start(ours(dir_.path()), screen, std::nullopt);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        end(pid);
    }
    const fs::path& path() const { return dir_.path(); }

private:
    qz::test::TempDir dir_;
};

void FirstPaint(benchmark::State& state) {
    const Screen screen;
    const Profile profile(screen);
    const fs::path module = qz::test::fixture(kModule);
    const std::optional<Player> other = peer();
    for (auto _ : state) {
        const double milliseconds = firstPaint(ours(profile.path()), screen, module);
        if (milliseconds < 0) {
            state.SkipWithError("no painted window within 20 s");
            return;
        }
        state.SetIterationTime(milliseconds / 1000);
        state.counters["ms"] = milliseconds;
        if (other) {
            const double peerMilliseconds = firstPaint(*other, screen, module);
            state.counters["peer ms"] = peerMilliseconds;
            state.counters["ours/peer"] = milliseconds / peerMilliseconds;
        }
    }
}
BENCHMARK(FirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(9);

void Memory(benchmark::State& state) {
    const Screen screen;
    const Profile profile(screen);
    std::optional<fs::path> file;
    if (state.range(0) == 1) {
        file = qz::test::fixture(kModule);
    } else if (state.range(0) == 2) {
        file = qz::test::fixture(kMidi);
    }
    const std::optional<Player> other = peer();
    for (auto _ : state) {
        const Sizes sizes = memory(ours(profile.path()), screen, file);
        if (sizes.rss < 0) {
            state.SkipWithError("the program ended before it was measured");
            return;
        }
        state.counters["RSS MiB"] = sizes.rss;
        state.counters["PSS MiB"] = sizes.pss;
        if (other) {
            const Sizes peerSizes = memory(*other, screen, file);
            state.counters["peer RSS MiB"] = peerSizes.rss;
            state.counters["peer PSS MiB"] = peerSizes.pss;
        }
    }
}
BENCHMARK(Memory)->DenseRange(0, 2)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(3);

} // namespace

BENCHMARK_MAIN();
