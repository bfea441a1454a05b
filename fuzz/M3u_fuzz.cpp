#include "core/Text.h"
#include "library/M3u.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// A playlist read, exported and read again keeps its entries. The library exports the references
// of what it imported (pathToText of each location), so the round trip goes through them too.
namespace {

std::string reference(const std::string& location) {
    return qz::pathToText(std::filesystem::path(location).lexically_normal());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path base = "/music/lists";
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qz::M3uPlaylist read = qz::parseM3u(text, base);
    qz::M3uPlaylist exported = read;
    for (qz::M3uEntry& entry : exported.entries) {
        entry.location = reference(entry.location);
    }
    const qz::M3uPlaylist again = qz::parseM3u(qz::formatM3u(exported, base), base);
    const std::size_t count = std::min(read.entries.size(), again.entries.size());
    std::size_t first = 0;
    while (first < count && exported.entries[first].location == reference(again.entries[first].location) &&
           read.entries[first].subsong == again.entries[first].subsong) {
        ++first;
    }
    if (first < count || read.entries.size() != again.entries.size()) {
        std::fprintf(stderr, "%zu entries read, %zu after writing them back; entry %zu was \"%s\", is \"%s\"\n",
                     read.entries.size(), again.entries.size(), first,
                     first < read.entries.size() ? exported.entries[first].location.c_str() : "",
                     first < again.entries.size() ? reference(again.entries[first].location).c_str() : "");
        std::abort();
    }
    return 0;
}
