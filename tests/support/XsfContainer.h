#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// The containers of PSF-family rips, built around a program: what the tests and the fuzz programs
// wrap their machine code into. Nothing here reads a file.
namespace qz::test {

// A PSF-family file: header, reserved area, the program compressed with its CRC-32, and a tag block
// when tags are given ("name=value" lines).
inline std::vector<std::uint8_t> makeXsf(std::uint8_t version, const std::vector<std::uint8_t>& program,
                                         const std::string& tags = "", const std::vector<std::uint8_t>& reserved = {}) {
    std::vector<std::uint8_t> compressed;
    if (!program.empty()) {
        uLongf size = compressBound(static_cast<uLong>(program.size()));
        compressed.resize(size);
        compress(compressed.data(), &size, program.data(), static_cast<uLong>(program.size()));
        compressed.resize(size);
    }
    const auto le32 = [](std::vector<std::uint8_t>& out, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    std::vector<std::uint8_t> file{'P', 'S', 'F', version};
    le32(file, static_cast<std::uint32_t>(reserved.size()));
    le32(file, static_cast<std::uint32_t>(compressed.size()));
    le32(file, compressed.empty()
                   ? 0
                   : static_cast<std::uint32_t>(crc32(0, compressed.data(), static_cast<uInt>(compressed.size()))));
    file.insert(file.end(), reserved.begin(), reserved.end());
    file.insert(file.end(), compressed.begin(), compressed.end());
    if (!tags.empty()) {
        file.insert(file.end(), {'[', 'T', 'A', 'G', ']'});
        file.insert(file.end(), tags.begin(), tags.end());
    }
    return file;
}

// A GSF program section: entry address, load address, size, data.
inline std::vector<std::uint8_t> gsfSection(std::uint32_t entry, std::uint32_t load,
                                            const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> section;
    for (const std::uint32_t word : {entry, load, static_cast<std::uint32_t>(data.size())}) {
        for (int i = 0; i < 4; ++i) {
            section.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
        }
    }
    section.insert(section.end(), data.begin(), data.end());
    return section;
}

// A PS-X EXE: the 2048-byte header with the initial program counter, load address and stack pointer,
// then the program text.
inline std::vector<std::uint8_t> psxExe(const std::vector<std::uint8_t>& text, std::uint32_t start = 0x80010000,
                                        std::uint32_t load = 0x80010000, std::uint32_t stack = 0x801FFFF0) {
    std::vector<std::uint8_t> exe(0x800);
    const std::string magic = "PS-X EXE";
    std::copy(magic.begin(), magic.end(), exe.begin());
    for (const auto& [at, word] : {std::pair{0x10, start}, {0x18, load}, {0x30, stack}}) {
        for (int i = 0; i < 4; ++i) {
            exe[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(word >> (8 * i));
        }
    }
    exe.insert(exe.end(), text.begin(), text.end());
    return exe;
}

// One record of a QSF program section: "KEY", "Z80" or "SMP", load offset, size, data.
inline std::vector<std::uint8_t> qsfRecord(const std::string& tag, std::uint32_t offset,
                                           const std::vector<std::uint8_t>& data, std::uint32_t size = 0xFFFFFFFF) {
    std::vector<std::uint8_t> record(tag.begin(), tag.end());
    const std::uint32_t claimed = size == 0xFFFFFFFF ? static_cast<std::uint32_t>(data.size()) : size;
    for (const std::uint32_t word : {offset, claimed}) {
        for (int i = 0; i < 4; ++i) {
            record.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
        }
    }
    record.insert(record.end(), data.begin(), data.end());
    return record;
}

inline std::vector<std::uint8_t> joined(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

} // namespace qz::test
