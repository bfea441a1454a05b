#include "FakeEmu88Kit.h"

#include "decoders/midi/Emu88Decoder.h"
#include "engine/decoders/midi/MidiFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qz {
namespace {

using test::Bytes;
using test::errorOf;
using test::smf;
using test::sourceOf;

constexpr std::int32_t kRate = 48000;

// The kit's module table.
const std::map<std::int32_t, std::string> kModules = {
    {4, "SC-55mkII"},
    {2, "SC-88Pro"},
    {1, "SC-88VL"},
    {0, "SC-88"},
    {3, "SC-8850"},
    {5, "SC-55"},
    {6, "SC-55st"},
    {11, "SC-155mkII"},
    {10, "SC-155"},
    {7, "CM-300 / SCC-1"},
    {16, "SCC-1A"},
    {8, "SCB-55"},
    {9, "RLP-3237"},
    {15, "VE-GS Pro"},
    {12, "XPGS / G-800"},
    {13, "SC-8820 (experimental)"},
    {21, "MT-32 1.x (experimental)"},
    {18, "CM-32L (experimental)"},
    {22, "MT-32 2.x (experimental)"},
    {17, "CM-64 (experimental)"},
    {23, "CM-32LN (experimental)"},
};

const Bytes kGsSong = smf(0, 96, {"00 C0 05 00 90 3C 64 60 80 3C 00 00 FF 2F 00"});
// Writes to an MT-32 (Roland DT1, model 16h).
const Bytes kLaSong = smf(0, 96, {"00 F0 06 41 10 16 12 00 F7 00 90 3C 64 60 80 3C 00 00 FF 2F 00"});

void renderSome(Decoder& decoder) {
    std::vector<float> out(2 * 256);
    decoder.render(out.data(), 256);
}

// Idle contexts live as long as the process, so each test that starts a module uses modules no
// other test starts.
class Emu88DecoderTest : public testing::Test {
protected:
    void SetUp() override {
        kit = {};
        kit.names = kModules;
        emu88::setPreferredDevice("");
    }
    std::vector<std::string> callsSince(std::size_t first) const {
        return {kit.calls.begin() + static_cast<std::ptrdiff_t>(first), kit.calls.end()};
    }

    test::FakeEmu88Kit& kit = test::fakeEmu88Kit();
    Emu88DecoderFactory factory;
};

TEST_F(Emu88DecoderTest, ChoosesTheModuleForTheFile) {
    struct Case {
        const char* label;
        std::vector<std::int32_t> available;
        std::string preferred;
        Bytes file;
        std::optional<std::string> player;
    };
    const Case cases[] = {
        {"no ROMs at all", {}, "", kGsSong, std::nullopt},
        {"first GS module in table order", {3, 0, 1}, "", kGsSong, "Roland SC-88VL"},
        {"a GS song never takes an LA module", {21, 18}, "", kGsSong, std::nullopt},
        {"first LA module for an MT-32 song", {18, 23, 21, 4}, "", kLaSong, "Roland MT-32 1.x (experimental)"},
        {"an MT-32 song falls back to GS", {12, 15}, "", kLaSong, "Roland VE-GS Pro"},
        {"the preferred module", {4, 2}, "SC-88Pro", kGsSong, "Roland SC-88Pro"},
        {"an unavailable preferred module", {4, 0}, "SC-88Pro", kGsSong, "Roland SC-55mkII"},
        {"a GS preference for an MT-32 song", {4, 17}, "SC-55mkII", kLaSong, "Roland CM-64 (experimental)"},
    };
    for (const Case& c : cases) {
        kit.available = c.available;
        emu88::setPreferredDevice(c.preferred);
        if (c.player) {
            EXPECT_EQ(factory.probe(sourceOf(c.file)), 90) << c.label;
            EXPECT_EQ(factory.open(sourceOf(c.file), {kRate})->info().player, *c.player) << c.label;
        } else {
            EXPECT_EQ(factory.probe(sourceOf(c.file)), 0) << c.label;
            EXPECT_EQ(errorOf([&] { factory.open(sourceOf(c.file), {kRate}); }),
                      "88emu: nessun modulo Roland con le ROM")
                << c.label;
        }
    }
    EXPECT_TRUE(kit.calls.empty()); // choosing never touches a context
}

TEST_F(Emu88DecoderTest, ProbeAndOpenNeedAMidiFileWithoutAdlibMarker) {
    kit.available = {4};
    EXPECT_EQ(factory.probe(sourceOf(test::xmiFile())), 90);
    EXPECT_EQ(factory.probe(sourceOf(smf(0, 96, {"00 FF 7F 04 00 00 3F 01 00 FF 2F 00"}))), 0);
    EXPECT_EQ(factory.probe(sourceOf(test::hex("'RIFF' 00 00 00 00 'WAVE'"))), 0);
    EXPECT_EQ(errorOf([&] { factory.open(sourceOf(test::hex("'RIFF'")), {kRate}); }), "non è un file MIDI");
    EXPECT_EQ(errorOf([&] { factory.open(sourceOf(smf(0, 0, {"00 FF 2F 00"})), {kRate}); }),
              "88emu: intestazione MIDI non valida");
    const auto decoder = factory.open(sourceOf(test::musFile()), {kRate});
    EXPECT_EQ(decoder->info().backend, "88emu");
    EXPECT_EQ(decoder->info().format, "MUS");
    EXPECT_EQ(decoder->info().platform, "pc");
    EXPECT_EQ(decoder->info().player, "Roland SC-55mkII");
}

TEST_F(Emu88DecoderTest, ContextIsCreatedOnceAndReusedAfterAResetAndWarmUp) {
    kit.available = {5};
    {
        const auto first = factory.open(sourceOf(kGsSong), {kRate});
        EXPECT_TRUE(kit.calls.empty()); // opening starts nothing
        renderSome(*first);
        // A new context starts straight away, without warm-up.
        EXPECT_EQ(kit.calls, (std::vector<std::string>{"c1 create", "c1 select 5", "c1 rate 48000", "c1 open",
                                                       "c1 p0 C0 05 00", "c1 p0 90 3C 64", "c1 render 256"}));
    }
    EXPECT_EQ(kit.calls.back(), "c1 silence");
    const std::size_t before = kit.calls.size();
    const auto second = factory.open(sourceOf(kGsSong), {44100});
    renderSome(*second);
    EXPECT_EQ(callsSince(before), (std::vector<std::string>{"c1 rate 44100", "c1 silence", "c1 reset",
                                                            "c1 render 13230", // 3 x 4410
                                                            "c1 p0 C0 05 00", "c1 p0 90 3C 64", "c1 render 256"}));
    EXPECT_EQ(kit.contexts, 1);
}

TEST_F(Emu88DecoderTest, SecondContextOfAModuleIsFreed) {
    kit.available = {11};
    auto first = factory.open(sourceOf(kGsSong), {kRate});
    auto second = factory.open(sourceOf(kGsSong), {kRate});
    renderSome(*first);
    renderSome(*second);
    first.reset();
    second.reset();
    EXPECT_EQ(kit.contexts, 2);
    EXPECT_EQ(std::count(kit.calls.begin(), kit.calls.end(), "c1 free"), 0);
    EXPECT_EQ(std::vector<std::string>(kit.calls.end() - 2, kit.calls.end()),
              (std::vector<std::string>{"c2 silence", "c2 free"}));
    // The idle one serves the next track.
    const auto third = factory.open(sourceOf(kGsSong), {kRate});
    renderSome(*third);
    EXPECT_EQ(kit.contexts, 2);
}

TEST_F(Emu88DecoderTest, SeekWarmsUpAndPacesTheReplayAtWireSpeed) {
    struct Case {
        const char* label;
        std::int32_t module;
        Bytes file;
        std::vector<std::string> afterSeek;
    };
    const Case cases[] = {
        {"Sound Canvas: 3 x 4800 frames, then a GS reset paced 0.2 s past its 11 bytes",
         6,
         smf(0, 96, {"00 F0 0A 41 10 42 12 40 00 7F 00 41 F7 00 B0 07 64 81 40 90 3C 64 60 FF 2F 00"}),
         {"silence", "reset", "render 14400", "p0 sysex 11", "render 9768", "p0 B0 07 64", "render 46"}},
        {"MT-32: 6 x 4800 frames",
         23,
         smf(0, 96, {"00 F0 06 41 10 16 12 00 F7 00 C1 10 81 40 90 3C 64 60 FF 2F 00"}),
         {"silence", "reset", "render 28800", "p0 sysex 7", "render 107", "p0 C1 10 00", "render 46"}},
    };
    for (const Case& c : cases) {
        kit.available = {c.module};
        const auto decoder = factory.open(sourceOf(c.file), {kRate});
        decoder->seek(1.0);
        std::vector<std::string> seen = callsSince(kit.calls.size() - c.afterSeek.size());
        for (std::string& line : seen) {
            line = line.substr(line.find(' ') + 1);
        }
        EXPECT_EQ(seen, c.afterSeek) << c.label;
    }
}

TEST_F(Emu88DecoderTest, ModulePortsCarryTheDevices) {
    kit.available = {15};
    kit.ports = 2;
    const auto decoder = factory.open(
        sourceOf(smf(1, 96, {"00 FF 09 01 'A' 00 90 3C 64 00 FF 2F 00", "00 FF 09 01 'B' 00 90 3E 64 00 FF 2F 00"})),
        {kRate});
    renderSome(*decoder);
    EXPECT_NE(std::find(kit.calls.begin(), kit.calls.end(), "c1 p0 90 3C 64"), kit.calls.end());
    EXPECT_NE(std::find(kit.calls.begin(), kit.calls.end(), "c1 p1 90 3E 64"), kit.calls.end());
}

TEST_F(Emu88DecoderTest, StartFailuresAreTriedAgain) {
    kit.available = {9};
    kit.failingOpen = {9};
    const auto decoder = factory.open(sourceOf(kGsSong), {kRate});
    std::vector<float> out(2 * 64);
    EXPECT_EQ(errorOf([&] { decoder->render(out.data(), 64); }),
              "88emu: il RLP-3237 non si avvia (mancano delle ROM?)");
    EXPECT_EQ(kit.calls,
              (std::vector<std::string>{"c1 create", "c1 select 9", "c1 rate 48000", "c1 open failed", "c1 free"}));
    kit.noContexts = true;
    EXPECT_EQ(errorOf([&] { decoder->seek(0.5); }), "88emu: impossibile creare il modulo");
    kit.noContexts = false;
    kit.failingOpen.clear();
    EXPECT_EQ(decoder->render(out.data(), 64), 64u);
    EXPECT_EQ(kit.contexts, 2);
}

} // namespace
} // namespace qz
