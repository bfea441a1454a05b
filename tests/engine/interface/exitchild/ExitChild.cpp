// Plays a member of the box named on the command line through libquaverlark.so and ends with
// std::exit while the engine still plays, as the application does. A program of its own, because a
// fork of the multithreaded test process may inherit a lock held by another thread.
#include "core/quaverlark.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

template <typename Function> Function bind(void* library, const char* name) {
    return reinterpret_cast<Function>(dlsym(library, name));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s BOX\n", argv[0]);
        return 2;
    }
    void* library = dlopen(QZ_BIN_DIR "/libquaverlark.so", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        return 2;
    }
    const auto create = bind<decltype(&qz_engine_create)>(library, "qz_engine_create");
    const auto collect = bind<decltype(&qz_engine_collect)>(library, "qz_engine_collect");
    const auto play = bind<decltype(&qz_engine_play)>(library, "qz_engine_play");
    if (create == nullptr || collect == nullptr || play == nullptr) {
        std::fprintf(stderr, "missing export\n");
        return 2;
    }
    Engine* kept = create(48000);
    const std::string box = argv[1];
    const bool playing =
        kept != nullptr && collect(kept, box.c_str()) != nullptr && play(kept, (box + "/tone.wav").c_str()) == 0;
    std::exit(playing ? 0 : 1);
}
