// Plays a file through the engine library named on the command line and ends with 0 once it has
// played a tenth of a second, or with 1 and the engine's message on standard error. A program of its
// own, because the test process keeps the build's engine library loaded.
#include "core/quaverlark.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

template <typename Function> Function bind(void* library, const char* name) {
    return reinterpret_cast<Function>(dlsym(library, name));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LIBRARY FILE\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        return 2;
    }
    const auto create = bind<decltype(&qz_engine_create)>(library, "qz_engine_create");
    const auto destroy = bind<decltype(&qz_engine_destroy)>(library, "qz_engine_destroy");
    const auto play = bind<decltype(&qz_engine_play)>(library, "qz_engine_play");
    const auto lastError = bind<decltype(&qz_engine_last_error)>(library, "qz_engine_last_error");
    const auto status = bind<decltype(&qz_engine_status)>(library, "qz_engine_status");
    if (create == nullptr || destroy == nullptr || play == nullptr || lastError == nullptr || status == nullptr) {
        std::fprintf(stderr, "missing export\n");
        return 2;
    }
    Engine* engine = create(48000);
    if (engine == nullptr) {
        return 2;
    }
    int result = 1;
    if (play(engine, argv[2]) != 0) {
        std::fprintf(stderr, "%s\n", lastError(engine));
    } else {
        QzStatus now{};
        for (int i = 0; i < 1000 && result != 0 && now.state != 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            status(engine, &now);
            result = now.position > 0.1 ? 0 : 1;
        }
    }
    destroy(engine);
    return result;
}
