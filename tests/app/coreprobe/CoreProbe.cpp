// Loads the engine library as the application does, in a process of its own, so that tests can
// place files beside the program and see a loader that has never run. Each argument is one step
// ("load", "engine", "library"); each prints one line with its outcome, and the last line lists the
// calls the fake engine library saw.
#include "core/CoreException.h"
#include "core/CoreLibrary.h"
#include "core/FfiLibraryStore.h"
#include "core/FfiPlayerCore.h"

#include <dlfcn.h>

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        try {
            if (step == "load") {
                loadCoreLibrary();
            } else if (step == "engine") {
                FfiPlayerCore::open();
            } else if (step == "library") {
                FfiLibraryStore::open();
            }
            std::printf("%s: ok\n", step.c_str());
        } catch (const CoreException& e) {
            std::printf("%s: core: %s\n", step.c_str(), e.what());
        } catch (const std::exception& e) {
            std::printf("%s: failed: %s\n", step.c_str(), e.what());
        }
    }
    if (void* library = dlopen(coreLibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        if (auto calls = reinterpret_cast<const char* (*)()>(dlsym(library, "qzfake_calls"))) {
            std::printf("calls: %s\n", calls());
        }
    }
    return 0;
}
