#include "support/RenderBlocks.h"
#include "support/XsfContainer.h"

#include "decoders/rip/PsfDecoder.h"

// Bytes: the text of a PlayStation program, loaded at 0x80010000 and started there with the stack at
// 0x801FFFF0, in a valid PS-X EXE inside a PSF's zlib section: the emulator runs the fuzzed code in
// its host process. Whatever the code does to it, the track plays or ends with a DecoderError; any
// other exception, a crash or a hang here is a fault.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> text(data, data + size);
    const qz::SourceFile source{"fuzz.psf", qz::test::makeXsf(0x01, qz::test::psxExe(text), "length=1\nfade=0\n"), {}};
    try {
        const auto decoder = qz::PsfDecoderFactory().open(source, qz::OutputSpec{48000});
        qz::fuzz::renderBlocks(*decoder, 8);
        decoder->seek(0.05); // a restart: a second host from the program's start
        qz::fuzz::renderBlocks(*decoder, 2);
    } catch (const qz::DecoderError&) {
    }
    return 0;
}
