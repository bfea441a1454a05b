#pragma once

#include "support/Fixtures.h"

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qz::test {

inline std::vector<std::uint8_t> textBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A zip of the given members, written with libarchive.
inline void writeZip(const std::filesystem::path& path,
                     const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& members) {
    archive* zip = archive_write_new();
    archive_write_set_format_zip(zip);
    if (archive_write_open_filename(zip, path.c_str()) != ARCHIVE_OK) {
        archive_write_free(zip);
        throw std::runtime_error("cannot write " + path.string());
    }
    for (const auto& [name, bytes] : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
        archive_write_header(zip, entry);
        archive_write_data(zip, bytes.data(), bytes.size());
        archive_entry_free(entry);
    }
    archive_write_close(zip);
    archive_write_free(zip);
}

// Bytes that no backend takes for music.
inline std::vector<std::uint8_t> junk(std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<std::uint8_t>(seed >> 16);
    }
    bytes[0] = 0; // not a text file either
    return bytes;
}

} // namespace qz::test
