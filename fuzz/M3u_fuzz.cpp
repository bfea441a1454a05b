#include "library/M3u.h"

#include <cstdio>
#include <cstdlib>

// A playlist read, written back and read again keeps its entries: an export and a later import of
// it give the same list.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path base = "/music/lists";
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qz::M3uPlaylist read = qz::parseM3u(text, base);
    const qz::M3uPlaylist again = qz::parseM3u(qz::formatM3u(read, base), base);
    bool same = read.entries.size() == again.entries.size();
    for (std::size_t i = 0; same && i < read.entries.size(); ++i) {
        same = read.entries[i].location == again.entries[i].location &&
               read.entries[i].subsong == again.entries[i].subsong;
    }
    if (!same) {
        std::fprintf(stderr, "%zu entries read, %zu after writing them back\n", read.entries.size(),
                     again.entries.size());
        std::abort();
    }
    return 0;
}
