#include "support/FuzzInput.h"

#include "library/library.h"

#include <cstdio>
#include <cstdlib>

// Entry lines as the application hands them over, stored in a playlist and read back.
namespace {

struct Playlist {
    LibraryHandle* library = nullptr;
    std::int64_t id = -1;
};

const Playlist& playlist() {
    static const Playlist opened = [] {
        Playlist made;
        made.library = qz_library_open(qz::fuzz::writeFile("library.db", {}).c_str());
        made.id = made.library != nullptr ? qz_library_playlist_create(made.library, "fuzz") : -1;
        if (made.id < 0) {
            std::fprintf(stderr, "no playlist to fill\n");
            std::abort();
        }
        return made;
    }();
    return opened;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Playlist& target = playlist();
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (qz_library_playlist_set_entries(target.library, target.id, text.c_str()) == 0 &&
        qz_library_playlist_entries(target.library, target.id) == nullptr) {
        std::fprintf(stderr, "stored entries cannot be read back: %s\n", qz_library_last_error(target.library));
        std::abort();
    }
    return 0;
}
