#pragma once

#include "support/Fixtures.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace qz::test {

// Runs the ffmpeg command with these arguments (no shell); throws when it cannot run or fails.
inline void runFfmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (const int error = posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ)) {
        throw std::runtime_error(std::string("cannot run ffmpeg (package ffmpeg missing?): ") + std::strerror(error));
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string command;
        for (const std::string& arg : args) {
            command += arg + " ";
        }
        throw std::runtime_error("ffmpeg failed: " + command);
    }
}

// Real recordings from the sound-theme-freedesktop package: a stereo 44.1 kHz Ogg Vorbis file of
// 70255 frames and a mono 48 kHz one.
inline std::filesystem::path stereoRecording() {
    return fixture("sound-theme-freedesktop/usr/share/sounds/freedesktop/stereo/phone-incoming-call.oga");
}

inline std::filesystem::path monoRecording() {
    return fixture("sound-theme-freedesktop/usr/share/sounds/freedesktop/stereo/audio-test-signal.oga");
}

inline const std::string kOneSecond = "aresample=48000,atrim=end_sample=48000";

// Files made by the ffmpeg command once per test process, in a folder removed at its end.
class FfmpegFiles {
public:
    static FfmpegFiles& instance() {
        static FfmpegFiles files;
        return files;
    }

    // The file `name`, made by the ffmpeg command from these arguments (inputs included).
    const std::filesystem::path& make(const std::string& name, const std::vector<std::string>& args) {
        const auto found = made_.find(name);
        if (found != made_.end()) {
            return found->second;
        }
        const std::filesystem::path path = dir_.path() / name;
        std::vector<std::string> all = args;
        all.push_back(path.string());
        runFfmpeg(all);
        return made_.emplace(name, path).first->second;
    }

    // One second of the stereo recording at 48 kHz (exactly 48000 frames before encoding), its tags
    // dropped, then the arguments.
    const std::filesystem::path& second(const std::string& name, const std::vector<std::string>& args) {
        std::vector<std::string> all = {"-i", stereoRecording().string(), "-af", kOneSecond, "-map_metadata", "-1"};
        all.insert(all.end(), args.begin(), args.end());
        return make(name, all);
    }

    // What the ffmpeg command itself decodes from the file: interleaved float samples, channels kept.
    std::vector<float> decoded(const std::filesystem::path& path) {
        const std::filesystem::path raw = dir_.path() / (path.filename().string() + ".f32");
        runFfmpeg({"-i", path.string(), "-f", "f32le", raw.string()});
        const std::vector<std::uint8_t> bytes = readBytes(raw);
        std::vector<float> samples(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        return samples;
    }

private:
    TempDir dir_;
    std::map<std::string, std::filesystem::path> made_;
};

} // namespace qz::test
