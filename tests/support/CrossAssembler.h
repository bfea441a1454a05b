#pragma once

#include "support/Fixtures.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace qz::test {

// Assembles source with Debian's cross binutils into the raw bytes of its .text section. `assembler`
// and `linker` are command lines without their files ("mips-linux-gnu-as -EL"); without a linker
// nothing is linked, so the code must be position-independent or absolute. Throws with the tools'
// messages when they fail or are missing.
inline std::vector<std::uint8_t> crossAssemble(const std::string& source, const std::string& assembler,
                                               const std::string& linker, const std::string& objcopy) {
    const TempDir dir;
    const std::string input = (dir.path() / "program.s").string();
    const std::string object = (dir.path() / "program.o").string();
    const std::string linked = (dir.path() / "program.elf").string();
    const std::string output = (dir.path() / "program.bin").string();
    const std::string errors = (dir.path() / "errors.txt").string();
    const std::string text = source + "\n";
    writeBytes(input, std::vector<std::uint8_t>(text.begin(), text.end()));
    std::string command = assembler + " -o '" + object + "' '" + input + "' 2>'" + errors + "'";
    std::string image = object;
    if (!linker.empty()) {
        command += " && " + linker + " -o '" + linked + "' '" + object + "' 2>>'" + errors + "'";
        image = linked;
    }
    command += " && " + objcopy + " -O binary -j .text '" + image + "' '" + output + "' 2>>'" + errors + "'";
    if (std::system(command.c_str()) != 0) {
        std::string message = "cross assembly failed (" + assembler + ")";
        if (std::filesystem::exists(errors)) {
            const std::vector<std::uint8_t> bytes = readBytes(errors);
            message += ": " + std::string(bytes.begin(), bytes.end());
        }
        throw std::runtime_error(message);
    }
    return readBytes(output);
}

// R3000 code linked at a PS-X EXE's usual load address, 0x80010000.
inline std::vector<std::uint8_t> assembleMips(const std::string& source) {
    return crossAssemble(".set noreorder\n" + source, "mips-linux-gnu-as -EL -march=r3000",
                         "mips-linux-gnu-ld -EL -Ttext=0x80010000 -e 0x80010000", "mips-linux-gnu-objcopy");
}

// ARM7TDMI code, ARM or Thumb as the source says (.arm, .thumb).
inline std::vector<std::uint8_t> assembleArm(const std::string& source) {
    return crossAssemble(source, "arm-none-eabi-as -mcpu=arm7tdmi", "", "arm-none-eabi-objcopy");
}

} // namespace qz::test
