#pragma once

#include "support/Fixtures.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace qz::test {

// Assembles 68000 source (GNU syntax, registers written %d0) with Debian's m68k binutils into the
// raw bytes of its .text section. Code must be position-independent or absolute: nothing is linked.
// Throws with the assembler's messages when it fails or is missing.
inline std::vector<std::uint8_t> assemble68k(const std::string& source) {
    const TempDir dir;
    const std::filesystem::path input = dir.path() / "program.s";
    const std::filesystem::path object = dir.path() / "program.o";
    const std::filesystem::path output = dir.path() / "program.bin";
    const std::filesystem::path errors = dir.path() / "errors.txt";
    const std::string text = source + "\n";
    writeBytes(input, std::vector<std::uint8_t>(text.begin(), text.end()));
    const std::string command = "m68k-linux-gnu-as -m68000 -o '" + object.string() + "' '" + input.string() + "' 2>'" +
                                errors.string() + "' && m68k-linux-gnu-objcopy -O binary -j .text '" + object.string() +
                                "' '" + output.string() + "' 2>>'" + errors.string() + "'";
    if (std::system(command.c_str()) != 0) {
        std::string message = "m68k assembly failed (is binutils-m68k-linux-gnu installed?)";
        if (std::filesystem::exists(errors)) {
            const std::vector<std::uint8_t> bytes = readBytes(errors);
            message += ": " + std::string(bytes.begin(), bytes.end());
        }
        throw std::runtime_error(message);
    }
    return readBytes(output);
}

} // namespace qz::test
