#include "support/RenderBlocks.h"
#include "support/XsfContainer.h"

#include "decoders/rip/QsfDecoder.h"

// Bytes: the Z80 program of a QSound board, from address 0 (the fixed 32 KiB, then the banks), in a
// QSF's zlib section with a small sample ROM, a looped square wave, for the voices to play. The track
// plays or ends with a DecoderError; anything else is a fault.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::uint8_t> samples = [] {
        std::vector<std::uint8_t> square(4096);
        for (std::size_t i = 0; i < square.size(); ++i) {
            square[i] = i % 32 < 16 ? 100 : 156;
        }
        return square;
    }();
    const std::vector<std::uint8_t> z80(data, data + size);
    const std::vector<std::uint8_t> section =
        qz::test::joined({qz::test::qsfRecord("Z80", 0, z80), qz::test::qsfRecord("SMP", 0, samples)});
    const qz::SourceFile source{"fuzz.qsf", qz::test::makeXsf(0x41, section, "length=1\nfade=0\n"), {}};
    try {
        const auto decoder = qz::QsfDecoderFactory().open(source, qz::OutputSpec{48000});
        qz::fuzz::renderBlocks(*decoder, 8);
    } catch (const qz::DecoderError&) {
    }
    return 0;
}
