#include "CoreLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

std::filesystem::path programFolder() {
    return std::filesystem::canonical("/proc/self/exe").parent_path();
}

struct LibraryCloser {
    void operator()(void* handle) const { dlclose(handle); }
};

} // namespace

void* CoreLibrary::symbol(const char* name) const {
    void* address = dlsym(handle_, name);
    if (address == nullptr) {
        throw std::runtime_error(std::string("the engine library has no function ") + name);
    }
    return address;
}

std::filesystem::path coreLibraryPath() {
    if (const char* path = std::getenv("QUAVERLARK_CORE")) {
        // A bare name would send dlopen through the system's library search; the variable names a file.
        const std::filesystem::path named(path);
        return named.empty() ? named : std::filesystem::absolute(named);
    }
    return programFolder() / "libquaverlark.so";
}

std::optional<std::filesystem::path> bundledUadeDataPath() {
    std::filesystem::path path = programFolder() / "uade-data";
    std::error_code ignored;
    return std::filesystem::is_directory(path, ignored) ? std::optional(path) : std::nullopt;
}

std::optional<std::filesystem::path> bundledSoundFontPath() {
    std::filesystem::path path = programFolder() / "soundfonts" / "default.sf2";
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored) ? std::optional(path) : std::nullopt;
}

const CoreLibrary& loadCoreLibrary() {
    static std::optional<CoreLibrary> loaded;
    if (loaded) {
        return *loaded;
    }
    const std::filesystem::path path = coreLibraryPath();
    // dlopen("") would hand back the program itself.
    if (path.empty()) {
        throw std::runtime_error("QUAVERLARK_CORE is set but empty");
    }
    std::unique_ptr<void, LibraryCloser> handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (handle == nullptr) {
        throw std::runtime_error(dlerror());
    }
    const CoreLibrary library(handle.get());
    if (auto folder = bundledUadeDataPath()) {
        library.bind<void(const char*)>("qz_set_uade_data_dir")(folder->c_str());
    }
    if (auto file = bundledSoundFontPath()) {
        library.bind<void(const char*)>("qz_set_soundfont")(file->c_str());
    }
    // Never closed from here on.
    handle.release();
    loaded = library;
    return *loaded;
}
