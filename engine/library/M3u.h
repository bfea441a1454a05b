#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

struct M3uEntry {
    // Read: an absolute, lexically normal path. Written: the entry's track reference.
    std::string location;
    std::optional<std::int32_t> subsong; // 0-based; the file counts from 1
    std::string title;
    std::optional<double> duration;
};

struct M3uPlaylist {
    std::string name;
    std::vector<M3uEntry> entries;
    std::int32_t skipped = 0; // lines naming URLs of schemes other than file
};

// Extended M3U in UTF-8, line feeds only; locations inside base are written relative to it.
std::string formatM3u(const M3uPlaylist& playlist, const std::filesystem::path& base);

// Reads what other players write too: a byte-order mark, CRLF, Latin-1, file URLs, relative paths.
// Relative locations are resolved against base. Touches no file.
M3uPlaylist parseM3u(std::string_view text, const std::filesystem::path& base);

} // namespace qz
