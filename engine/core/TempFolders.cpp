#include "core/TempFolders.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qz {
namespace {

// A process is named by its boot, its pid and its start time, so that a reused pid or a
// temporary folder that survived a reboot is not taken for the process that made the folder.
struct Owner {
    std::string boot;
    long long pid = 0;
    unsigned long long start = 0;
    bool operator==(const Owner&) const = default;
};

std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text(4096, '\0');
    const ssize_t n = ::read(fd, text.data(), text.size());
    ::close(fd);
    if (n <= 0) {
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// Field 22 of /proc/PID/stat, counted after the command name, which may itself hold spaces.
std::optional<unsigned long long> startTimeOf(long long pid) {
    const auto stat = readSmallFile("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) {
        return std::nullopt;
    }
    const std::size_t close = stat->rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(stat->substr(close + 1));
    std::string field;
    for (int index = 3; index <= 22; ++index) {
        if (!(fields >> field)) {
            return std::nullopt;
        }
    }
    try {
        return std::stoull(field);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> bootId() {
    auto boot = readSmallFile("/proc/sys/kernel/random/boot_id");
    if (!boot) {
        return std::nullopt;
    }
    while (!boot->empty() && (boot->back() == '\n' || boot->back() == ' ')) {
        boot->pop_back();
    }
    return boot->empty() ? std::nullopt : boot;
}

std::optional<Owner> currentProcess() {
    const long long pid = ::getpid();
    const auto boot = bootId();
    const auto start = startTimeOf(pid);
    if (!boot || !start) {
        return std::nullopt;
    }
    return Owner{*boot, pid, *start};
}

std::string markText(const Owner& owner) {
    return owner.boot + " " + std::to_string(owner.pid) + " " + std::to_string(owner.start) + "\n";
}

std::optional<Owner> parseMark(const std::string& text) {
    std::istringstream in(text);
    Owner owner;
    if (!(in >> owner.boot >> owner.pid >> owner.start) || owner.pid <= 0) {
        return std::nullopt;
    }
    return owner;
}

void writeOwnerMark(const std::filesystem::path& folder) {
    const auto owner = currentProcess();
    if (!owner) {
        return; // without /proc nobody can judge the folder; it is still removed at exit
    }
    const std::string text = markText(*owner);
    const std::filesystem::path mark = folder / kOwnerMarkName;
    const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
    if (written != static_cast<ssize_t>(text.size())) {
        std::error_code ignored;
        std::filesystem::remove(mark, ignored);
    }
}

struct LiveFolders {
    std::mutex mutex;
    std::map<std::filesystem::path, pid_t> folders; // folder -> the process that made it
    bool exiting = false;
};

void removeAtExit();

// Never destroyed: a library scan may still create or remove folders on its own thread while the
// process runs its exit handlers.
LiveFolders& liveFolders() {
    static LiveFolders* const state = [] {
        auto* created = new LiveFolders();
        std::atexit(removeAtExit);
        return created;
    }();
    return *state;
}

void removeAtExit() {
    LiveFolders& state = liveFolders();
    std::lock_guard lock(state.mutex);
    state.exiting = true;
    for (const auto& [folder, maker] : state.folders) {
        // A forked child that exits must not take its parent's folders with it.
        if (maker == ::getpid()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
    state.folders.clear();
}

bool isTempFolderName(const std::string& name) {
    constexpr std::string_view prefix = "quaverlark-";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    return name.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

bool isStale(const std::filesystem::path& folder, const Owner& self) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        return false;
    }
    const auto text = readSmallFile(folder / kOwnerMarkName);
    const auto owner = text ? parseMark(*text) : std::nullopt;
    if (!owner) {
        return false;
    }
    if (owner->boot != self.boot) {
        return true;
    }
    if (*owner == self) {
        return false;
    }
    return startTimeOf(owner->pid) != owner->start;
}

} // namespace

std::filesystem::path createTempFolder() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::uint32_t number = random();
        std::filesystem::path folder = base / ("quaverlark-" + std::to_string(number));
        if (::mkdir(folder.c_str(), 0700) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            throw std::filesystem::filesystem_error("mkdir", folder, std::error_code(errno, std::generic_category()));
        }
        LiveFolders& state = liveFolders();
        {
            std::lock_guard lock(state.mutex);
            if (!state.exiting) {
                state.folders.emplace(folder, ::getpid());
                writeOwnerMark(folder);
                return folder;
            }
        }
        ::rmdir(folder.c_str());
        break;
    }
    throw std::runtime_error("impossibile creare una directory temporanea");
}

void removeTempFolder(const std::filesystem::path& folder) {
    LiveFolders& state = liveFolders();
    {
        std::lock_guard lock(state.mutex);
        state.folders.erase(folder);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void removeStaleTempFolders() {
    const auto self = currentProcess();
    if (!self) {
        return;
    }
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) {
        return;
    }
    std::filesystem::directory_iterator it(base, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::filesystem::path folder = it->path();
        if (isTempFolderName(folder.filename().string()) && isStale(folder, *self)) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
}

} // namespace qz
