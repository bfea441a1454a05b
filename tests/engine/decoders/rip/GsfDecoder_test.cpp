#include "decoders/rip/GsfDecoder.h"

#include "core/BuiltinDecoders.h"
#include "core/DecoderRegistry.h"

#include "engine/decoders/chip/ChipTestSupport.h"
#include "support/CrossAssembler.h"
#include "support/HostileRun.h"
#include "support/Tone.h"
#include "support/XsfFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qz {
namespace {

using test::describe;
using test::gbaTones;
using test::gsfSection;
using test::makeXsf;
using test::program;
using test::renderFrames;
using test::TempDir;
using test::toneLevel;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kRate = 48000;
constexpr double kLow = 440;     // square wave 1
constexpr double kHigh = 1000.5; // square wave 2

std::unique_ptr<Decoder> open(const Bytes& file, const std::string& name = "tones.gsf") {
    return GsfDecoderFactory().open(SourceFile{name, file, {}}, OutputSpec{kRate});
}

std::string failure(const Bytes& file) {
    return test::openFailure([&] { return open(file); });
}

TEST(GsfDecoder, ProbeClaimsGsfButNotLibrariesOrOtherSystems) {
    GsfDecoderFactory factory;
    EXPECT_EQ(factory.probe(SourceFile{"a.minigsf", gbaTones(), {}}), 80);
    EXPECT_EQ(factory.probe(SourceFile{"a.gsflib", gbaTones(), {}}), 0);
    EXPECT_EQ(factory.probe(SourceFile{"a.psf", makeXsf(0x01, {1}), {}}), 0);
    EXPECT_EQ(factory.name(), "gsf");
    EXPECT_EQ(factory.description(), "mGBA: Game Boy Advance (GSF)");
}

// Both console rip backends, between the SID and FFmpeg backends; each wins its own files.
TEST(GsfDecoder, TakesItsPlaceInTheRegistry) {
    DecoderRegistry registry;
    registerBuiltinDecoders(registry);
    std::vector<std::string_view> neighbours;
    for (const auto& factory : registry.factories()) {
        if (factory->name() == "sid" || factory->name() == "psf" || factory->name() == "gsf" ||
            factory->name() == "ffmpeg") {
            neighbours.push_back(factory->name());
        }
    }
    EXPECT_EQ(neighbours, (std::vector<std::string_view>{"sid", "psf", "gsf", "ffmpeg"}));
    for (const auto& [file, backend] : {std::pair{SourceFile{"tones.minigsf", gbaTones(), {}}, "gsf"},
                                        std::pair{SourceFile{"tone.psf", test::psxTone(), {}}, "psf"}}) {
        const auto candidates = registry.probe(file);
        ASSERT_FALSE(candidates.empty());
        EXPECT_EQ(candidates.front().factory->name(), backend);
    }
}

TEST(GsfDecoder, DescribesItselfFromTheTags) {
    const auto decoder = open(gbaTones("title=Two Tones\nartist=Quaverlark\nlength=1:30\nfade=2\n"));
    EXPECT_EQ(describe(decoder->info()), describe({.backend = "gsf",
                                                   .format = "GSF",
                                                   .player = "mGBA",
                                                   .platform = "gba",
                                                   .title = "Two Tones",
                                                   .author = "Quaverlark",
                                                   .duration = 92.0}));
    EXPECT_EQ(decoder->channels(),
              (std::vector<std::string>{"Onda quadra 1", "Onda quadra 2", "Onda", "Rumore", "PCM A", "PCM B"}));
}

TEST(GsfDecoder, EachToneIsItsOwnChannel) {
    const struct {
        std::vector<int> muted;
        bool low;
        bool high;
    } cases[] = {
        {{}, true, true}, {{0}, false, true}, {{1}, true, false}, {{0, 1}, false, false}, {{2, 3, 4, 5}, true, true},
    };
    for (const auto& c : cases) {
        const auto decoder = open(gbaTones());
        for (const int channel : c.muted) {
            decoder->setChannelMuted(channel, true);
        }
        const std::vector<float> samples = renderFrames(*decoder, kRate / 2);
        ASSERT_EQ(samples.size(), static_cast<std::size_t>(kRate));
        EXPECT_EQ(toneLevel(samples, kLow, kRate) > 0.05, c.low) << toneLevel(samples, kLow, kRate);
        EXPECT_EQ(toneLevel(samples, kHigh, kRate) > 0.05, c.high) << toneLevel(samples, kHigh, kRate);
        EXPECT_LT(toneLevel(samples, 700, kRate), 0.01);
    }
}

// The multiboot program reads its settings from work RAM: it plays only when loaded there.
TEST(GsfDecoder, MultibootImageRunsFromWorkRam) {
    const Bytes image = program("gba-tones-multiboot.bin");
    const auto multiboot = open(makeXsf(0x22, gsfSection(0x02000000, 0x02000000, image)));
    const std::vector<float> played = renderFrames(*multiboot, kRate / 2);
    EXPECT_GT(toneLevel(played, kLow, kRate), 0.05);
    EXPECT_GT(toneLevel(played, kHigh, kRate), 0.05);

    const auto cartridge = open(makeXsf(0x22, gsfSection(0x08000000, 0x08000000, image)));
    EXPECT_LT(test::toneLevel(renderFrames(*cartridge, kRate / 2), kLow, kRate), 0.01);
}

TEST(GsfDecoder, MiniGsfPatchesItsLibrary) {
    TempDir dir;
    test::writeBytes(dir.path() / "tones.gsflib", gbaTones("title=Library\n"));
    // 131072 / (2048 - 1792) = 512 Hz for square wave 1.
    const Bytes rate{0x00, 0x87};
    const Bytes mini = makeXsf(0x22, gsfSection(0x08000000, 0x08000182, rate), "_lib=tones.gsflib\ntitle=Mini\n");
    const auto decoder = GsfDecoderFactory().open(SourceFile{dir.path() / "song.minigsf", mini, {}}, OutputSpec{kRate});
    EXPECT_EQ(decoder->info().format, "MiniGSF");
    EXPECT_EQ(decoder->info().title, "Mini");
    const std::vector<float> samples = renderFrames(*decoder, kRate / 2);
    EXPECT_GT(toneLevel(samples, 512, kRate), 0.05);
    EXPECT_LT(toneLevel(samples, kLow, kRate), 0.01);
    EXPECT_GT(toneLevel(samples, kHigh, kRate), 0.05);
}

TEST(GsfDecoder, PlaysToItsLengthAndSeeksByRunningForward) {
    const Bytes file = gbaTones("length=2\nfade=0.5\n");
    test::expectSeeksMatchTheStraightRender([&] { return open(file); }, kRate, 2.5, {0.25, 1.5, 0.5});
}

TEST(GsfDecoder, SectionsNeverReachBeyondTheMachine) {
    const Bytes tones = program("gba-tones-rom.bin");
    Bytes overlong = gsfSection(0x08000000, 0x08000000, tones);
    overlong[8] += 1; // claims one byte more than it holds
    const struct {
        Bytes file;
        const char* message;
    } cases[] = {
        {makeXsf(0x22, Bytes(11, 0)), "programma non valido per questo sistema"},
        {makeXsf(0x22, overlong), "programma non valido per questo sistema"},
        // The last byte would land past the cartridge's 32 MiB.
        {makeXsf(0x22, gsfSection(0x08000000, 0x09FFFFFF, {1, 2})), "programma non valido per questo sistema"},
        // A multiboot program past the 256 KiB of work RAM.
        {makeXsf(0x22, gsfSection(0x02000000, 0x0203FFFF, {1, 2})), "programma non valido per questo sistema"},
        {makeXsf(0x22, gsfSection(0x08000000, 0x08000000, {})), "GSF senza programma"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure(c.file), c.message);
    }
    // The last byte of the cartridge is still within it.
    EXPECT_EQ(failure(makeXsf(0x22, gsfSection(0x08000000, 0x09FFFFFF, {1}))), "opened");
}

// Programs that do to the machine what no rip should, in ARM and in Thumb state: each plays its two
// tagged seconds or ends its track, in a bounded time, and the tones play after it. The ones that
// write over themselves run from work RAM, as a multiboot program does.
TEST(GsfDecoder, HostileProgramsEndOnlyTheirOwnTrack) {
    const std::string targets[] = {"0xBFC00000", "0x1FC00000", "0x1F000000", "0x40000000", "0x9F800000", "0xDEAD0000",
                                   "0xFFFF0000",
                                   // the middle of the fast internal RAM and of the I/O registers
                                   "0x03004000", "0x04000100"};
    const struct {
        const char* name;
        std::string arm;
        std::string thumb;
        bool inWorkRam;
    } fixed[] = {
        {"endless loop with interrupts off", "mrs r0, cpsr\n orr r0, r0, #0xC0\n msr cpsr_c, r0\n loop: b loop\n",
         "mov r0, #0x80\n lsl r0, r0, #19\n ldr r1, =0x208\n mov r2, #0\n strh r2, [r0, r1]\n loop: b loop\n"
         " .pool\n",
         false},
        {"halted for good with interrupts off",
         "mrs r0, cpsr\n orr r0, r0, #0xC0\n msr cpsr_c, r0\n swi 0x020000\n loop: b loop\n",
         "mov r0, #0x80\n lsl r0, r0, #19\n ldr r1, =0x208\n mov r2, #0\n strh r2, [r0, r1]\n swi 2\n"
         " loop: b loop\n .pool\n",
         false},
        // The stack in internal RAM first, then the program from its own first word on.
        {"overwriting itself and its stack",
         "ldr r0, =0x03008000\n mvn r1, #0\n stack: str r1, [r0, #-4]!\n cmp r0, #0x03000000\n bne stack\n"
         " mov r0, #0x02000000\n self: str r1, [r0], #4\n b self\n .pool\n",
         "ldr r0, =0x03008000\n mov r1, #0\n mvn r1, r1\n ldr r2, =0x03000000\n stack: sub r0, #4\n str r1, [r0]\n"
         " cmp r0, r2\n bne stack\n ldr r0, =0x02000000\n self: stmia r0!, {r1}\n b self\n .pool\n",
         true},
        // Every interrupt on, a timer overflowing at every cycle among them, through a handler that
        // acknowledges none, among undefined instructions and system calls.
        {"exception storm",
         "mov r0, #0x04000000\n ldr r1, =0x03007FFC\n adr r2, handler\n str r2, [r1]\n"
         " mov r1, #0x08\n strh r1, [r0, #4]\n ldr r1, =0xFFFF\n ldr r2, =0x200\n strh r1, [r0, r2]\n"
         " ldr r2, =0x100\n strh r1, [r0, r2]\n mov r1, #0xC0\n ldr r2, =0x102\n strh r1, [r0, r2]\n"
         " mov r1, #1\n ldr r2, =0x208\n strh r1, [r0, r2]\n"
         " storm: .word 0xE7F000F0\n swi 0\n swi 0xFF0000\n b storm\n handler: bx lr\n .pool\n",
         "mov r0, #0x80\n lsl r0, r0, #19\n ldr r1, =0x03007FFC\n ldr r2, =handler\n str r2, [r1]\n"
         " mov r1, #0x08\n strh r1, [r0, #4]\n ldr r1, =0xFFFF\n ldr r2, =0x200\n strh r1, [r0, r2]\n"
         " ldr r2, =0x100\n strh r1, [r0, r2]\n mov r1, #0xC0\n ldr r2, =0x102\n strh r1, [r0, r2]\n"
         " mov r1, #1\n ldr r2, =0x208\n strh r1, [r0, r2]\n"
         " storm: .short 0xDE00\n swi 0\n swi 0xFF\n b storm\n .arm\n handler: bx lr\n .thumb\n .pool\n",
         false},
    };
    struct Case {
        std::string name;
        std::string source;
        bool inWorkRam;
    };
    std::vector<Case> cases;
    for (const std::string& target : targets) {
        cases.push_back({"ARM jump to " + target, "ldr r0, =" + target + "\n bx r0\n .pool\n", false});
        cases.push_back({"Thumb jump to " + target, "ldr r0, =" + target + "\n bx r0\n .pool\n", false});
    }
    for (const auto& f : fixed) {
        cases.push_back({std::string("ARM ") + f.name, f.arm, f.inWorkRam});
        cases.push_back({std::string("Thumb ") + f.name, f.thumb, f.inWorkRam});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool thumb = c.name.starts_with("Thumb");
        // Thumb code is entered from an ARM stub: add r0, pc, #1; bx r0.
        const std::string source =
            ".arm\n" + (thumb ? std::string(" add r0, pc, #1\n bx r0\n .thumb\n") : std::string()) + c.source;
        const std::uint32_t base = c.inWorkRam ? 0x02000000 : 0x08000000;
        const Bytes file = makeXsf(0x22, gsfSection(base, base, test::assembleArm(source)), "length=2\nfade=0\n");
        const test::HostileRun run = test::runHostile([&] { return open(file); }, 2 * kRate);
        EXPECT_THAT(run.outcome, testing::AnyOf("played", "ended early"));
        EXPECT_LT(run.seconds, test::kHostileSeconds);
        EXPECT_GT(toneLevel(renderFrames(*open(gbaTones()), kRate / 2), kLow, kRate), 0.05);
    }
}

} // namespace
} // namespace qz
