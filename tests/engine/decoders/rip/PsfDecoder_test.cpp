#include "decoders/rip/PsfDecoder.h"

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
using test::makeXsf;
using test::psxExe;
using test::psxTone;
using test::renderFrames;
using test::TempDir;
using test::toneLevel;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kRate = 48000;
constexpr double kTone = 393.75;

std::unique_ptr<Decoder> open(const Bytes& file, const std::filesystem::path& path = "tone.psf") {
    return PsfDecoderFactory().open(SourceFile{path, file, {}}, OutputSpec{kRate});
}

std::string failure(const Bytes& file) {
    return test::openFailure([&] { return open(file); });
}

double rms(const std::vector<float>& samples) {
    double sum = 0;
    for (const float sample : samples) {
        sum += static_cast<double>(sample) * sample;
    }
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

TEST(PsfDecoder, ProbeClaimsPsfButNotLibrariesOrOtherSystems) {
    PsfDecoderFactory factory;
    EXPECT_EQ(factory.probe(SourceFile{"a.minipsf", psxTone(), {}}), 80);
    EXPECT_EQ(factory.probe(SourceFile{"a.psflib", psxTone(), {}}), 0);
    EXPECT_EQ(factory.probe(SourceFile{"a.gsf", makeXsf(0x22, {1}), {}}), 0);
    EXPECT_EQ(factory.name(), "psf");
    EXPECT_EQ(factory.description(), "UPSE: PlayStation (PSF, MiniPSF)");
}

TEST(PsfDecoder, DescribesItselfFromTheTagsAndOffersNoVoices) {
    const auto decoder = open(psxTone("title=Tone\nartist=Quaverlark\nlength=2:00\nfade=1.5\n"));
    EXPECT_EQ(describe(decoder->info()), describe({.backend = "psf",
                                                   .format = "PSF",
                                                   .player = "UPSE",
                                                   .platform = "playstation",
                                                   .title = "Tone",
                                                   .author = "Quaverlark",
                                                   .duration = 121.5}));
    EXPECT_TRUE(decoder->channels().empty());
}

TEST(PsfDecoder, PlaysItsToneToTheTaggedLengthAndFadesOut) {
    const auto decoder = open(psxTone("length=1\nfade=0.5\n"));
    const std::vector<float> samples = renderFrames(*decoder, 10 * kRate);
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(2 * 1.5 * kRate));
    const std::vector<float> start(samples.begin() + kRate / 5, samples.begin() + kRate);
    EXPECT_GT(toneLevel(start, kTone, kRate), 0.05);
    EXPECT_LT(toneLevel(start, 600, kRate), 0.01);
    const std::vector<float> end(samples.end() - kRate / 10, samples.end());
    EXPECT_LT(rms(end), rms(start) / 5);
    EXPECT_EQ(renderFrames(*decoder, 10).size(), 0u);
}

// At every 160th output frame the 44.1 kHz core and the 48 kHz output meet on a whole frame, so a
// seek there lands on the very samples a straight render gives.
TEST(PsfDecoder, SeeksByRestartingAndRunningForward) {
    const Bytes file = psxTone("length=3\nfade=0\n");
    const std::vector<float> whole = renderFrames(*open(file), 10 * kRate);
    ASSERT_EQ(whole.size(), static_cast<std::size_t>(2 * 3 * kRate));

    const auto decoder = open(file);
    renderFrames(*decoder, 2 * kRate);
    for (const std::uint64_t frame : {160u * 300, 160u * 450, 160u * 100}) {
        const double target = static_cast<double>(frame) / kRate;
        decoder->seek(target);
        EXPECT_DOUBLE_EQ(decoder->position(), target);
        const std::vector<float> after = renderFrames(*decoder, 4800);
        ASSERT_EQ(after.size(), 9600u);
        for (std::size_t i = 0; i < after.size(); ++i) {
            ASSERT_NEAR(after[i], whole[2 * frame + i], 1e-4) << target << " at " << i;
        }
    }
    decoder->seek(2.5);
    EXPECT_EQ(renderFrames(*decoder, 10 * kRate).size(), static_cast<std::size_t>(kRate));
}

// Each decoder runs its own emulator: two played in turns keep their own pitch and place.
TEST(PsfDecoder, TwoPlayAtOnceEachItsOwnProgram) {
    TempDir dir;
    test::writeBytes(dir.path() / "tone.psflib", psxTone());
    const auto low = open(psxTone("length=5\n"));
    const auto high = open(makeXsf(0x01, psxExe({0x00, 0x08}, 0x80010000, 0x80010100), "_lib=tone.psflib\n"),
                           dir.path() / "high.minipsf");
    std::vector<float> lows;
    std::vector<float> highs;
    for (int turn = 0; turn < 12; ++turn) {
        for (const auto& [decoder, samples] : {std::pair{&low, &lows}, {&high, &highs}}) {
            const std::vector<float> block = renderFrames(**decoder, kRate / 24);
            samples->insert(samples->end(), block.begin(), block.end());
        }
    }
    ASSERT_EQ(lows.size(), static_cast<std::size_t>(kRate));
    ASSERT_EQ(highs.size(), lows.size());
    EXPECT_GT(toneLevel(lows, kTone, kRate), 0.05);
    EXPECT_LT(toneLevel(lows, 2 * kTone, kRate), 0.01);
    EXPECT_GT(toneLevel(highs, 2 * kTone, kRate), 0.05);
    EXPECT_LT(toneLevel(highs, kTone, kRate), 0.01);
}

TEST(PsfDecoder, MiniPsfPatchesItsLibrary) {
    TempDir dir;
    test::writeBytes(dir.path() / "tone.psflib", psxTone("title=Library\nartist=Composer\n"));
    // Twice the pitch: 787.5 Hz.
    const Bytes mini = makeXsf(0x01, psxExe({0x00, 0x08}, 0x80010000, 0x80010100), "_lib=Tone.PSFLIB\ntitle=Mini\n");
    const auto decoder = open(mini, dir.path() / "song.minipsf");
    EXPECT_EQ(decoder->info().format, "MiniPSF");
    EXPECT_EQ(decoder->info().title, "Mini");
    EXPECT_EQ(decoder->info().author, "Composer");
    const std::vector<float> samples = renderFrames(*decoder, kRate / 2);
    EXPECT_GT(toneLevel(samples, 2 * kTone, kRate), 0.05);
    EXPECT_LT(toneLevel(samples, kTone, kRate), 0.01);
}

TEST(PsfDecoder, ProgramsMustFitTheMachine) {
    const Bytes tone = test::program("psx-tone.bin");
    Bytes notExe = psxExe(tone);
    notExe[0] = 'X';
    const struct {
        Bytes file;
        const char* message;
    } cases[] = {
        {makeXsf(0x01, Bytes(2047, 0)), "programma non valido per questo sistema"},
        {makeXsf(0x01, notExe), "programma non valido per questo sistema"},
        // Loaded over the kernel's first 64 KiB.
        {makeXsf(0x01, psxExe(tone, 0x80010000, 0x80000000)), "programma non valido per questo sistema"},
        // Past the end of the 2 MiB of RAM.
        {makeXsf(0x01, psxExe(tone, 0x80010000, 0x801FFF00)), "programma non valido per questo sistema"},
        {makeXsf(0x01, psxExe(Bytes(0x1F0001, 0), 0x80010000, 0x80010000)), "programma troppo grande"},
        {makeXsf(0x01, psxExe(tone, 0x1FC00000)), "il programma PSF non parte dalla RAM"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure(c.file), c.message);
    }
    // The largest program there is room for, and a header alone (a song that only sets where to start).
    EXPECT_EQ(failure(makeXsf(0x01, psxExe(Bytes(0x1F0000, 0), 0x80010000, 0x80010000))), "opened");
    EXPECT_EQ(failure(makeXsf(0x01, psxExe({}))), "opened");
}

// Programs that do to the emulator what no rip should: each either plays its tagged two seconds or
// ends its track with a message, in a bounded time, and the tone plays after it.
TEST(PsfDecoder, HostileProgramsEndOnlyTheirOwnTrack) {
    const auto jump = [](const char* target) { return std::string("li $t0, ") + target + "\n jr $t0\n nop\n"; };
    const struct {
        const char* name;
        std::string source;
    } cases[] = {
        {"jump to the BIOS's reset vector", jump("0xBFC00000")},
        {"jump to the BIOS, uncached and unmapped", jump("0x1FC00000")},
        {"jump to the expansion port", jump("0x1F000000")},
        {"jump to nothing", jump("0x40000000")},
        {"jump to the scratchpad's mirror in KSEG0", jump("0x9F800000")},
        {"jump to 0xDEAD0000", jump("0xDEAD0000")},
        {"jump to the cache control's page", jump("0xFFFF0000")},
        {"jump into the scratchpad", jump("0x1F800200")},
        {"jump into the I/O ports", jump("0x1F801800")},
        {"endless loop with interrupts off", "mtc0 $zero, $12\n nop\n loop: b loop\n nop\n"},
        {"overwriting itself and its stack", "li $t0, 0x801FFFF0\n li $t1, 0xFFFFFFFF\n"
                                             "fill: sw $t1, 0($t0)\n b fill\n addiu $t0, $t0, -4\n"},
        // The exception vector re-runs whatever faulted, for ever.
        {"exception storm", "li $t0, 0x80000080\n la $t1, handler\n"
                            "lw $t2, 0($t1)\n sw $t2, 0($t0)\n lw $t2, 4($t1)\n sw $t2, 4($t0)\n"
                            "lw $t2, 8($t1)\n sw $t2, 8($t0)\n"
                            "storm: syscall\n break\n .word 0xFC000000\n lw $t3, 1($zero)\n b storm\n nop\n"
                            "handler: mfc0 $k0, $14\n jr $k0\n rfe\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::HostileRun run = test::runHostile(
            [&] { return open(makeXsf(0x01, psxExe(test::assembleMips(c.source)), "length=2\nfade=0\n")); }, 2 * kRate);
        EXPECT_THAT(run.outcome, testing::AnyOf("played", "ended early", "l'emulatore PlayStation si è interrotto",
                                                "l'emulatore PlayStation non risponde"));
        EXPECT_LT(run.seconds, test::kHostileSeconds);
        EXPECT_GT(toneLevel(renderFrames(*open(psxTone()), kRate / 2), kTone, kRate), 0.05);
    }
}

} // namespace
} // namespace qz
