#pragma once

#include "support/CrossAssembler.h"

namespace qz::test {

// Assembles 68000 source (GNU syntax, registers written %d0) with Debian's m68k binutils into the
// raw bytes of its .text section. Code must be position-independent or absolute: nothing is linked.
// Throws with the assembler's messages when it fails or is missing.
inline std::vector<std::uint8_t> assemble68k(const std::string& source) {
    return crossAssemble(source, "m68k-linux-gnu-as -m68000", "", "m68k-linux-gnu-objcopy");
}

} // namespace qz::test
