#include "support/FuzzInput.h"
#include "support/RenderBlocks.h"

#include "decoders/chip/AtariAudioDecoder.h"

#include <algorithm>
#include <span>
#include <utility>

// Bytes: a choice byte, then 68000 code that the choice splits into the init and the play routine, each
// ended by an RTS, behind a valid SNDH header: three BRA.W to init, to exit (an RTS of its own) and to
// play, then the tags SNDH, TITL, ##02, TC50, TIME (two seconds each) and HDNS. Both subsongs start.
// The track plays or ends with a DecoderError; anything else is a fault.
namespace {

constexpr std::size_t kMaxRoutine = 0x3000; // both within a BRA.W's reach

void putBe16(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

std::vector<std::uint8_t> sndh(std::span<const std::uint8_t> init, std::span<const std::uint8_t> play) {
    std::vector<std::uint8_t> file(12);
    static constexpr char tags[] = "SNDHTITLfuzz\0##02\0TC50\0TIME\0\x02\0\x02HDNS";
    file.insert(file.end(), tags, tags + sizeof tags - 1);
    if (file.size() % 2 != 0) {
        file.push_back(0);
    }
    const auto routine = [&](std::span<const std::uint8_t> code) {
        const std::size_t at = file.size();
        file.insert(file.end(), code.begin(),
                    code.begin() + static_cast<std::ptrdiff_t>(std::min(code.size(), kMaxRoutine)));
        if (file.size() % 2 != 0) {
            file.push_back(0); // the RTS on a word
        }
        file.push_back(0x4E);
        file.push_back(0x75); // RTS
        return at;
    };
    const std::size_t exitAt = routine({});
    const std::size_t initAt = routine(init);
    const std::size_t playAt = routine(play);
    for (const auto& [branch, target] : {std::pair{0u, initAt}, {4u, exitAt}, {8u, playAt}}) {
        file[branch] = 0x60; // BRA.W
        file[branch + 1] = 0x00;
        putBe16(file, branch + 2, target - (branch + 2));
    }
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qz::fuzz::FuzzInput input(data, size);
    const std::uint8_t choice = input.take();
    const std::span<const std::uint8_t> code = input.rest();
    const std::size_t split = code.size() * choice / 256;
    const qz::SourceFile source{"fuzz.sndh", sndh(code.first(split), code.subspan(split)), {}};
    try {
        const auto decoder = qz::AtariAudioDecoderFactory().open(source, qz::OutputSpec{48000});
        qz::fuzz::renderBlocks(*decoder, 8);
        decoder->selectSubsong(1);
        qz::fuzz::renderBlocks(*decoder, 4);
    } catch (const qz::DecoderError&) {
    }
    return 0;
}
