#include "support/BuiltinRegistry.h"
#include "support/FuzzInput.h"
#include "support/RenderBlocks.h"

#include "core/StartedDecoder.h"

#include <exception>
#include <vector>

// Bytes: the file name's extension, where to seek, which voice to mute, which subsong to pick, then
// the file. The registry picks the backend as play does; a few blocks are rendered after each step.
namespace {

constexpr std::int32_t kRate = 48000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qz::fuzz::FuzzInput input(data, size);
    const std::string name = qz::fuzz::inputName(input.take());
    const double seekTo = input.take() / 8.0;
    const std::uint8_t mute = input.take();
    const std::uint8_t subsong = input.take();
    const auto path = qz::fuzz::writeFile(name, input.rest());
    try {
        const qz::SourceFile source = qz::probeSourceFile(path);
        std::unique_ptr<qz::Decoder> decoder =
            qz::startDecoder(qz::fuzz::builtinRegistry().open(source, qz::OutputSpec{kRate}), kRate);
        qz::fuzz::renderBlocks(*decoder, 4);
        if (decoder->canSeek()) {
            decoder->seek(seekTo);
            qz::fuzz::renderBlocks(*decoder, 2);
        }
        const auto channels = static_cast<std::int32_t>(decoder->channels().size());
        if (channels > 0) {
            decoder->setChannelMuted(mute % channels, true);
            qz::fuzz::renderBlocks(*decoder, 2);
        }
        const std::int32_t subsongs = decoder->info().subsongCount;
        if (subsongs > 1) {
            decoder->selectSubsong(subsong % subsongs);
            qz::fuzz::renderBlocks(*decoder, 2);
        }
        decoder->position();
    } catch (const std::exception&) {
        // Refusing the file with a message is the right answer to most inputs.
    }
    return 0;
}
