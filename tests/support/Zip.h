#pragma once

#include "support/Fixtures.h"

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qz::test {

// A member of a zip made by writeZip. The name is written exactly as given, so a test can make the
// hostile names that real archivers refuse ("../x", "/abs", "a\\b").
struct ZipMember {
    enum class Kind { File, Folder, Symlink };
    std::string name;
    std::string data; // a file's bytes, or a symbolic link's target
    Kind kind = Kind::File;
};

// Writes a zip of stored (uncompressed) members with Unix modes, returns its bytes as written.
inline std::vector<std::uint8_t> writeZip(const std::filesystem::path& path, const std::vector<ZipMember>& members) {
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> directory;
    const auto put = [](std::vector<std::uint8_t>& to, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            to.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    const auto putText = [](std::vector<std::uint8_t>& to, const std::string& text) {
        to.insert(to.end(), text.begin(), text.end());
    };
    for (const ZipMember& member : members) {
        const auto crc = static_cast<std::uint32_t>(
            crc32(0L, reinterpret_cast<const Bytef*>(member.data.data()), static_cast<uInt>(member.data.size())));
        const auto size = static_cast<std::uint32_t>(member.data.size());
        const std::uint32_t mode = member.kind == ZipMember::Kind::Folder    ? 040755
                                   : member.kind == ZipMember::Kind::Symlink ? 0120777
                                                                             : 0100644;
        const auto offset = static_cast<std::uint32_t>(out.size());
        const auto common = [&](std::vector<std::uint8_t>& to) {
            put(to, 10, 2);     // version needed
            put(to, 0x0800, 2); // names are UTF-8
            put(to, 0, 2);      // stored
            put(to, 0, 2);      // time
            put(to, 0x21, 2);   // 1980-01-01
            put(to, crc, 4);
            put(to, size, 4);
            put(to, size, 4);
            put(to, static_cast<std::uint32_t>(member.name.size()), 2);
            put(to, 0, 2); // extra field
        };
        put(out, 0x04034b50, 4);
        common(out);
        putText(out, member.name);
        putText(out, member.data);

        put(directory, 0x02014b50, 4);
        put(directory, (3u << 8) | 20u, 2); // made on Unix
        common(directory);
        put(directory, 0, 2); // comment
        put(directory, 0, 2); // disk
        put(directory, 0, 2); // internal attributes
        put(directory, mode << 16, 4);
        put(directory, offset, 4);
        putText(directory, member.name);
    }
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    put(out, 0x06054b50, 4);
    put(out, 0, 2);
    put(out, 0, 2);
    put(out, static_cast<std::uint32_t>(members.size()), 2);
    put(out, static_cast<std::uint32_t>(members.size()), 2);
    put(out, static_cast<std::uint32_t>(directory.size()), 4);
    put(out, directoryOffset, 4);
    put(out, 0, 2);
    writeBytes(path, out);
    return out;
}

// Offset of the n-th (0-based) local file header in a zip's bytes, to damage it on purpose.
inline std::size_t localHeaderOffset(const std::vector<std::uint8_t>& zip, int n) {
    for (std::size_t i = 0; i + 4 <= zip.size(); ++i) {
        if (zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 3 && zip[i + 3] == 4 && n-- == 0) {
            return i;
        }
    }
    throw std::runtime_error("no such local header");
}

} // namespace qz::test
