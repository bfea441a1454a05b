#include "support/FuzzInput.h"
#include "support/RenderBlocks.h"
#include "support/XsfContainer.h"

#include "decoders/rip/GsfDecoder.h"

// Bytes: a choice byte, then ARM7 machine code in a GSF's zlib section. The choice's lowest bit loads
// the code as a cartridge (0x08000000) or as a multiboot program in work RAM (0x02000000); the next
// one runs it in Thumb state, entered through a two-instruction ARM stub in front of it. The track
// plays or ends with a DecoderError; anything else is a fault.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qz::fuzz::FuzzInput input(data, size);
    const std::uint8_t choice = input.take();
    const std::uint32_t base = (choice & 1) != 0 ? 0x02000000 : 0x08000000;
    std::vector<std::uint8_t> code;
    if ((choice & 2) != 0) {
        // add r0, pc, #1 (the address after the bx, Thumb bit set); bx r0
        code = {0x01, 0x00, 0x8F, 0xE2, 0x10, 0xFF, 0x2F, 0xE1};
    }
    code.insert(code.end(), input.rest().begin(), input.rest().end());
    const qz::SourceFile source{
        "fuzz.gsf", qz::test::makeXsf(0x22, qz::test::gsfSection(base, base, code), "length=1\nfade=0\n"), {}};
    try {
        const auto decoder = qz::GsfDecoderFactory().open(source, qz::OutputSpec{48000});
        qz::fuzz::renderBlocks(*decoder, 8);
    } catch (const qz::DecoderError&) {
    }
    return 0;
}
