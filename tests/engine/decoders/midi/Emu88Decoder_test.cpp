#include "decoders/midi/Emu88Decoder.h"

#include "core/BuiltinDecoders.h"
#include "decoders/midi/FluidSynthDecoder.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// This build's kit emulates no module: whatever folders are given, MIDI files go to the SoundFont.
TEST(Emu88Decoder, WithoutAnEmulationNoFileIsClaimed) {
    const auto path = test::fixture("openttd-openmsx/usr/share/games/openttd/baseset/openmsx/tttheme2.mid");
    const SourceFile source{path, test::readBytes(path), {}};
    addRolandRomDirectory(path.parent_path().string());
    Emu88DecoderFactory factory;
    EXPECT_EQ(factory.probe(source), 0);
    try {
        factory.open(source, {48000});
        FAIL() << "opened";
    } catch (const DecoderError& error) {
        EXPECT_STREQ(error.what(), "88emu: nessun modulo Roland con le ROM");
    }

    fluidsynth::setSoundFont("/usr/share/sounds/sf2/default-GM.sf2");
    DecoderRegistry registry;
    registerBuiltinDecoders(registry);
    const auto candidates = registry.probe(source);
    ASSERT_FALSE(candidates.empty());
    EXPECT_EQ(candidates[0].factory->name(), "fluidsynth");
    EXPECT_EQ(candidates[0].score, 85);
    for (const auto& candidate : candidates) { // the OPL backends may follow
        EXPECT_NE(candidate.factory->name(), "88emu");
    }
    EXPECT_NE(registry.find("88emu"), nullptr);
}

} // namespace
} // namespace qz
