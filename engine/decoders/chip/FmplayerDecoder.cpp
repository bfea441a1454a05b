#include "decoders/chip/FmplayerDecoder.h"

#include "core/Text.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <vector>

namespace qz::fmplayer {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kDrumRomSize = 8192;
// Folders up to three levels below a ROM folder are entered: the walk's depths 0 to 2.
constexpr int kDeepestEnteredDepth = 2;

// Guards the three values below, for the whole search and read.
std::mutex gRomMutex;
std::vector<fs::path> gRomDirectories;
std::optional<std::vector<std::uint8_t>> gDrumRom;
bool gDrumRomSearched = false;

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool isDrumRom(const fs::directory_entry& entry) {
    std::error_code error;
    return asciiLower(entry.path().filename().string()) == "ym2608_adpcm_rom.bin" && entry.is_regular_file(error) &&
           entry.file_size(error) == kDrumRomSize;
}

// The ROM in one folder tree, or none; a walking error ends this folder's walk.
std::optional<std::vector<std::uint8_t>> searchFolder(const fs::path& folder) {
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
    for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
        if (isDrumRom(*walk)) {
            std::vector<std::uint8_t> rom = readFile(walk->path());
            if (rom.size() == kDrumRomSize) {
                return rom;
            }
        } else if (walk.depth() > kDeepestEnteredDepth) {
            walk.disable_recursion_pending();
        }
    }
    return std::nullopt;
}

} // namespace

void addRomDirectory(const std::string& folder) {
    const std::lock_guard lock(gRomMutex);
    if (folder.empty()) {
        return;
    }
    gRomDirectories.emplace_back(folder);
    gDrumRomSearched = false;
}

std::optional<std::span<const std::uint8_t>> drumRom() {
    const std::lock_guard lock(gRomMutex);
    if (!gDrumRomSearched) {
        gDrumRomSearched = true;
        for (auto folder = gRomDirectories.begin(); !gDrumRom && folder != gRomDirectories.end(); ++folder) {
            gDrumRom = searchFolder(*folder);
        }
    }
    if (!gDrumRom) {
        return std::nullopt;
    }
    return std::span<const std::uint8_t>(*gDrumRom);
}

} // namespace qz::fmplayer
