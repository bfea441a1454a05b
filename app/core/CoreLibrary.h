#pragma once

#include <filesystem>
#include <optional>

// The loaded engine library: a lookup of its exports by name. Loaded by the first loadCoreLibrary()
// and never unloaded, so the engine's threads may outlive everything else in the process.
class CoreLibrary {
public:
    // Throws std::runtime_error naming the export when the library lacks it.
    template <typename Function> Function* bind(const char* name) const {
        return reinterpret_cast<Function*>(symbol(name));
    }

private:
    friend const CoreLibrary& loadCoreLibrary();
    explicit CoreLibrary(void* handle) : handle_(handle) {}
    void* symbol(const char* name) const;

    void* handle_;
};

// QUAVERLARK_CORE exactly as set (also when empty), else libquaverlark.so in the folder of the
// running program's resolved executable. There is no other search.
std::filesystem::path coreLibraryPath();
// The Amiga replayer folder beside the program, when it exists.
std::optional<std::filesystem::path> bundledUadeDataPath();
// The default SoundFont beside the program, when it exists.
std::optional<std::filesystem::path> bundledSoundFontPath();

// Loads the library on the first call and hands the engine the data beside the program; later calls
// return the same library. Runs on the UI thread. A library that cannot be loaded, or a setter that
// is missing when its data exists, throws std::runtime_error with the reason and leaves nothing
// remembered, so the next call tries again.
const CoreLibrary& loadCoreLibrary();
