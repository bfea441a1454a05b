#pragma once

#include "support/Fixtures.h"
#include "support/XsfContainer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qz::test {

// A console program assembled by the build (tests/support/programs); a missing one fails loudly.
inline std::vector<std::uint8_t> program(const std::string& name) {
    return readBytes(std::filesystem::path(QZ_PROGRAMS_DIR) / name);
}

// The GBA test program as a cartridge GSF (square waves at 440 and 1000 Hz) with the given tags.
inline std::vector<std::uint8_t> gbaTones(const std::string& tags = "") {
    return makeXsf(0x22, gsfSection(0x08000000, 0x08000000, program("gba-tones-rom.bin")), tags);
}

// The PlayStation test program as a PSF (a square wave at 393.75 Hz) with the given tags.
inline std::vector<std::uint8_t> psxTone(const std::string& tags = "") {
    return makeXsf(0x01, psxExe(program("psx-tone.bin")), tags);
}

} // namespace qz::test
