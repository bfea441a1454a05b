#pragma once

#include "support/Fixtures.h"

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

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

// A console program assembled by the build (tests/support/programs); a missing one fails loudly.
inline std::vector<std::uint8_t> program(const std::string& name) {
    return readBytes(std::filesystem::path(QZ_PROGRAMS_DIR) / name);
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

// The GBA test program as a cartridge GSF (square waves at 440 and 1000 Hz) with the given tags.
inline std::vector<std::uint8_t> gbaTones(const std::string& tags = "") {
    return makeXsf(0x22, gsfSection(0x08000000, 0x08000000, program("gba-tones-rom.bin")), tags);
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

// The PlayStation test program as a PSF (a square wave at 393.75 Hz) with the given tags.
inline std::vector<std::uint8_t> psxTone(const std::string& tags = "") {
    return makeXsf(0x01, psxExe(program("psx-tone.bin")), tags);
}

} // namespace qz::test
