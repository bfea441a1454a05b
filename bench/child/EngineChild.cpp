// A fresh process for the benchmarks of what starting the engine costs, where nothing is loaded yet:
//   load LIBRARY             loads the engine library;
//   create LIBRARY           loads it and creates an engine handle;
//   export LIBRARY IN OUT    loads it, creates a handle and exports IN to the WAV file OUT.
// Prints the seconds the step took, measured from inside so that starting the process is left out;
// on a failure prints the reason on standard error and ends with 1.
#include "core/quaverlark.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

template <typename Function> Function bind(void* library, const char* name) {
    return reinterpret_cast<Function>(dlsym(library, name));
}

int fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

int exportFile(void* library, Engine* engine, const char* in, const char* out) {
    const auto start = bind<decltype(&qz_engine_export)>(library, "qz_engine_export");
    const auto status = bind<decltype(&qz_engine_export_status)>(library, "qz_engine_export_status");
    const auto lastError = bind<decltype(&qz_engine_last_error)>(library, "qz_engine_last_error");
    if (start(engine, in, -1, out, 0.0f, nullptr, 0, nullptr, nullptr, nullptr) != 0) {
        return fail(lastError(engine));
    }
    QzExportStatus now{};
    for (status(engine, &now); now.running != 0; status(engine, &now)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return now.failed != 0 || now.cancelled != 0 ? fail("the export failed") : 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool exporting = argc == 5 && std::strcmp(argv[1], "export") == 0;
    if (argc != 3 && !exporting) {
        std::fprintf(stderr, "usage: %s load|create LIBRARY, or %s export LIBRARY IN OUT\n", argv[0], argv[0]);
        return 2;
    }
    const auto began = std::chrono::steady_clock::now();
    void* library = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return fail(dlerror());
    }
    int result = 0;
    if (std::strcmp(argv[1], "load") != 0) {
        Engine* engine = bind<decltype(&qz_engine_create)>(library, "qz_engine_create")(48000);
        if (engine == nullptr) {
            return fail("no engine");
        }
        if (exporting) {
            result = exportFile(library, engine, argv[3], argv[4]);
        }
        bind<decltype(&qz_engine_destroy)>(library, "qz_engine_destroy")(engine);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    std::printf("%.9f\n", took.count());
    return result;
}
