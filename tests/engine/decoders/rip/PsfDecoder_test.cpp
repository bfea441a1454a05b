#include "decoders/rip/PsfDecoder.h"

#include "engine/decoders/chip/ChipTestSupport.h"
#include "support/Tone.h"
#include "support/XsfFiles.h"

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
constexpr char kBusy[] = "UPSE suona un solo file PSF alla volta e ne sta già suonando un altro";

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

TEST(PsfDecoder, OnlyOnePlaysAtATimeAndOpeningNeedsNone) {
    auto playing = open(psxTone("length=5\n"));
    auto waiting = open(psxTone("length=5\ntitle=Second\n"));
    EXPECT_EQ(waiting->info().title, "Second"); // opening needs no emulator
    EXPECT_EQ(renderFrames(*playing, 1024).size(), 2048u);
    try {
        renderFrames(*waiting, 1024);
        FAIL() << "two PSF files played at once";
    } catch (const DecoderError& error) {
        EXPECT_STREQ(error.what(), kBusy);
    }
    EXPECT_GT(toneLevel(renderFrames(*playing, kRate / 2), kTone, kRate), 0.05);
    playing.reset();
    EXPECT_GT(toneLevel(renderFrames(*waiting, kRate / 2), kTone, kRate), 0.05);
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

} // namespace
} // namespace qz
