#include "decoders/chip/GmeDecoder.h"

#include "AyFiles.h"
#include "ChipTestSupport.h"
#include "support/HostileRun.h"
#include "support/Tone.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/SourceFile.h"

#include <zlib.h>

#include <cstring>

namespace qz {
namespace {

using test::fixture;
using test::peak;
using test::renderFrames;
using test::sourceOf;

using test::Bytes;
using test::describe;
using test::putLe16;
using test::putLe32;

// Two songs: song 0 holds a 440 Hz tone on the first square voice from its init routine, song 1 is
// silent.
Bytes makeNsf() {
    Bytes nsf(0x80, 0);
    std::memcpy(nsf.data(), "NESM\x1A", 5);
    nsf[5] = 1;
    nsf[6] = 2;
    nsf[7] = 1;
    putLe16(nsf, 0x08, 0x8000);
    putLe16(nsf, 0x0A, 0x8000);
    std::memcpy(nsf.data() + 0x0E, "Test Tones", 10);
    std::memcpy(nsf.data() + 0x2E, "Quaverlark", 10);
    putLe16(nsf, 0x6E, 16666);
    putLe16(nsf, 0x78, 20000);
    const Bytes code = {
        0xC9, 0x00,       // CMP #0
        0xD0, 0x19,       // BNE done
        0xA9, 0x01,       // LDA #1
        0x8D, 0x15, 0x40, // STA $4015: square 1 on
        0xA9, 0xBF,       // LDA #$BF
        0x8D, 0x00, 0x40, // STA $4000: duty 50 %, constant volume 15
        0xA9, 0x08,       // LDA #8
        0x8D, 0x01, 0x40, // STA $4001: no sweep
        0xA9, 0xFD,       // LDA #$FD
        0x8D, 0x02, 0x40, // STA $4002: period 253
        0xA9, 0x00,       // LDA #0
        0x8D, 0x03, 0x40, // STA $4003
        0x60,             // done: RTS (init)
        0x60,             // RTS (play)
    };
    putLe16(nsf, 0x0C, 0x8000 + static_cast<std::uint32_t>(code.size()) - 1);
    nsf.insert(nsf.end(), code.begin(), code.end());
    return nsf;
}

void appendUtf16(Bytes& bytes, std::string_view text) {
    for (char c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(0);
    }
    bytes.push_back(0);
    bytes.push_back(0);
}

// Two seconds of a 440 Hz tone on the SN76489, with a tag naming a Sega machine; looped whole or
// ending after one pass.
Bytes makeVgm(bool looped = false) {
    Bytes vgm(0x40, 0);
    std::memcpy(vgm.data(), "Vgm ", 4);
    putLe32(vgm, 0x08, 0x150);
    putLe32(vgm, 0x0C, 3579545);
    putLe32(vgm, 0x18, 2 * 44100);
    putLe32(vgm, 0x24, 60);
    putLe16(vgm, 0x28, 0x0009);
    vgm[0x2A] = 16;
    putLe32(vgm, 0x34, 0x0C);
    if (looped) {
        putLe32(vgm, 0x1C, 0x40 - 0x1C);
        putLe32(vgm, 0x20, 2 * 44100);
    }
    const Bytes data = {0x50, 0x8E, 0x50, 0x0F, 0x50, 0x90, 0x61, 0x44, 0xAC, 0x61, 0x44, 0xAC, 0x66};
    vgm.insert(vgm.end(), data.begin(), data.end());

    Bytes strings;
    for (std::string_view text : {"Ping", "", "Test Game", "", "Sega Master System", "", "Composer", "", "", "", ""}) {
        appendUtf16(strings, text);
    }
    putLe32(vgm, 0x14, static_cast<std::uint32_t>(vgm.size() - 0x14));
    Bytes gd3(12, 0);
    std::memcpy(gd3.data(), "Gd3 ", 4);
    putLe32(gd3, 4, 0x100);
    putLe32(gd3, 8, static_cast<std::uint32_t>(strings.size()));
    vgm.insert(vgm.end(), gd3.begin(), gd3.end());
    vgm.insert(vgm.end(), strings.begin(), strings.end());
    putLe32(vgm, 0x04, static_cast<std::uint32_t>(vgm.size() - 4));
    return vgm;
}

Bytes gzip(const Bytes& plain) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    Bytes packed(deflateBound(&stream, plain.size()));
    stream.next_in = const_cast<Bytes::value_type*>(plain.data());
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = packed.data();
    stream.avail_out = static_cast<uInt>(packed.size());
    const int result = deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("deflate");
    }
    return packed;
}

std::unique_ptr<Decoder> open(const Bytes& bytes, std::int32_t rate = 8000, const char* name = "song") {
    return GmeDecoderFactory().open(sourceOf(name, bytes), OutputSpec{rate});
}

TEST(GmeDecoder, ProbeLooksAtTheHeaderThenTheName) {
    GmeDecoderFactory factory;
    EXPECT_EQ(factory.probe(sourceOf("x.bin", makeVgm())), 80);
    EXPECT_EQ(factory.probe(sourceOf("x.bin", makeNsf())), 80);
    // gzip reaches a backend only when the engine could not unpack it: damaged, or a bomb that the
    // library would inflate whole.
    EXPECT_EQ(factory.probe(sourceOf("x.vgz", {0x1F, 0x8B, 0x08, 0x00})), 0);
    const Bytes unknown(64, 'x');
    EXPECT_EQ(factory.probe(sourceOf("x.nsf", unknown)), 30);
    EXPECT_EQ(factory.probe(sourceOf("dir/X.SPC", unknown)), 30);
    EXPECT_EQ(factory.probe(sourceOf("x.bin", unknown)), 0);
    // Too short for a header: the name alone decides.
    EXPECT_EQ(factory.probe(sourceOf("x.gbs", {'G', 'B', 'S'})), 30);
    EXPECT_EQ(factory.probe(sourceOf("x.bin", {'G', 'B', 'S'})), 0);
}

TEST(GmeDecoder, LibraryRefusalIsTheError) {
    try {
        open(Bytes(64, 'x'), 8000, "x.nsf");
        FAIL() << "opened garbage";
    } catch (const DecoderError& error) {
        EXPECT_STRNE(error.what(), "");
    }
}

TEST(GmeDecoder, RealGbsPlaysWithItsVoicesAndDetails) {
    auto decoder = GmeDecoderFactory().open(sourceOf(fixture("gbsplay/usr/share/doc/gbsplay/examples/nightmode.gbs")),
                                            OutputSpec{48000});
    // The file names no song, so the game's name stands in; it has no length either: the library's
    // 150 s, then the 8 s fade.
    EXPECT_EQ(describe(decoder->info()), describe({.backend = "gme",
                                                   .format = "GBS",
                                                   .player = "Game Boy",
                                                   .platform = "gameboy",
                                                   .title = "Nightmode",
                                                   .author = "Laxity",
                                                   .duration = 158.0}));
    EXPECT_EQ(decoder->channels(), (std::vector<std::string>{"Square 1", "Square 2", "Wave", "Noise"}));
    EXPECT_GT(peak(renderFrames(*decoder, 48000 * 2)), 0.05);
    EXPECT_NEAR(decoder->position(), 2.0, 0.05);
}

// The track ends with its fade: a seek beyond it lands there and nothing more plays.
TEST(GmeDecoder, SeekPastTheEndStopsAtTheEndOfTheFade) {
    auto decoder = GmeDecoderFactory().open(sourceOf(fixture("gbsplay/usr/share/doc/gbsplay/examples/nightmode.gbs")),
                                            OutputSpec{8000});
    decoder->seek(500.0);
    EXPECT_NEAR(decoder->position(), 158.0, 0.001);
    EXPECT_LT(renderFrames(*decoder, 8000).size() / 2, 8000u / 5);
}

TEST(GmeDecoder, NsfPlaysItsSongsAndSeeks) {
    auto decoder = open(makeNsf());
    EXPECT_EQ(describe(decoder->info()), describe({.backend = "gme",
                                                   .format = "NSF",
                                                   .player = "Nintendo NES",
                                                   .platform = "nes",
                                                   .title = "Test Tones",
                                                   .author = "Quaverlark",
                                                   .subsongCount = 2,
                                                   .duration = 158.0}));
    EXPECT_EQ(decoder->channels().size(), 5u);
    EXPECT_GT(peak(renderFrames(*decoder, 8000)), 0.1);

    decoder->seek(30.0);
    EXPECT_NEAR(decoder->position(), 30.0, 0.01);
    decoder->seek(-3.0);
    EXPECT_NEAR(decoder->position(), 0.0, 0.01);

    decoder->selectSubsong(1);
    EXPECT_EQ(decoder->info().currentSubsong, 1);
    EXPECT_DOUBLE_EQ(decoder->position(), 0.0);
}

TEST(GmeDecoder, VgmShowsTheSegaMachineOfItsTag) {
    auto decoder = open(makeVgm(), 8000, "x.bin");
    EXPECT_EQ(describe(decoder->info()), describe({.backend = "gme",
                                                   .format = "VGM",
                                                   .player = "Sega Master System",
                                                   .platform = "sega",
                                                   .title = "Ping",
                                                   .author = "Composer",
                                                   .duration = 10.0}));
    EXPECT_GT(peak(renderFrames(*decoder, 8000)), 0.05);
}

TEST(GmeDecoder, GzipPackedVgmPlaysOnceUnpacked) {
    test::TempDir dir;
    const auto path = dir.path() / "ping.vgz";
    test::writeBytes(path, gzip(makeVgm()));
    const SourceFile source = loadSourceFile(path);
    ASSERT_FALSE(source.packers.empty());
    EXPECT_EQ(GmeDecoderFactory().probe(source), 80);
    auto decoder = GmeDecoderFactory().open(source, OutputSpec{8000});
    EXPECT_EQ(decoder->info().format, "VGM");
    EXPECT_EQ(decoder->info().title, "Ping");
    EXPECT_GT(peak(renderFrames(*decoder, 8000)), 0.05);
    // Still packed, it is not for the library to inflate, whatever it holds.
    EXPECT_THROW(open(gzip(makeVgm())), DecoderError);
}

TEST(GmeDecoder, LoopedTrackFadesOutOverEightSecondsAfterItsPlayLength) {
    // Play length: the library's two passes of the 2 s loop.
    auto decoder = open(makeVgm(true), 8000, "x.vgm");
    ASSERT_TRUE(decoder->info().duration.has_value());
    EXPECT_DOUBLE_EQ(*decoder->info().duration, 12.0);
    const auto samples = renderFrames(*decoder, 8000 * 60);
    EXPECT_NEAR(static_cast<double>(samples.size() / 2) / 8000.0, 12.0, 0.2);
    const auto second = [&](double at) {
        const auto first = samples.begin() + static_cast<std::ptrdiff_t>(at * 8000) * 2;
        return peak({first, first + 8000 * 2});
    };
    EXPECT_NEAR(second(3.0), second(1.0), 0.01);
    EXPECT_LT(second(8.0), second(1.0) * 0.8);
    EXPECT_LT(second(10.5), second(8.0));
}

TEST(GmeDecoder, MutingBeforeTheFirstRenderHoldsFromTheFirstFrame) {
    auto decoder = open(makeNsf());
    decoder->setChannelMuted(0, true);
    EXPECT_EQ(peak(renderFrames(*decoder, 8000)), 0.0);
    decoder->setChannelMuted(0, false);
    EXPECT_GT(peak(renderFrames(*decoder, 8000)), 0.1);
}

TEST(GmeDecoder, MutingDuringPlaybackKeepsThePosition) {
    auto decoder = open(makeNsf());
    renderFrames(*decoder, 8000);
    decoder->setChannelMuted(0, true);
    EXPECT_NEAR(decoder->position(), 1.0, 0.01);
    const auto later = renderFrames(*decoder, 8000 * 2);
    // Only the library's look-ahead may still hold the voice; the second second is silent.
    EXPECT_EQ(peak({later.begin() + 8000 * 2, later.end()}), 0.0);
}

TEST(GmeDecoder, SilenceEndsATrackOnlyWhileNoVoiceIsMuted) {
    auto silent = open(makeNsf());
    silent->selectSubsong(1);
    EXPECT_LT(renderFrames(*silent, 8000 * 60).size() / 2, 8000u * 20);

    auto muted = open(makeNsf());
    muted->selectSubsong(1);
    muted->setChannelMuted(2, true);
    EXPECT_EQ(renderFrames(*muted, 8000 * 60).size() / 2, 8000u * 60);

    auto unmuted = open(makeNsf());
    unmuted->selectSubsong(1);
    unmuted->setChannelMuted(2, true);
    unmuted->setChannelMuted(2, false);
    EXPECT_LT(renderFrames(*unmuted, 8000 * 60).size() / 2, 8000u * 20);
}

// ZX AY programs that do to the Spectrum what no rip should, each as the init routine and as the
// interrupt routine: jumps to where no program is (the reset address, the middle of the ROM's
// filler, the interrupt routine, the screen, the last byte, a return through a stack in the ROM),
// an endless loop and a halt with interrupts off, a program that wipes memory from the top down
// through its stack and into itself, and an interrupt storm whose handler calls itself again,
// pushing down through all of memory. Each plays its two seconds or ends its track in a bounded
// time, and a tone plays after it.
TEST(GmeDecoder, HostileAyProgramsEndOnlyTheirOwnTrack) {
    constexpr std::int32_t kRate = 48000;
    constexpr std::uint16_t kCode = 0x8000;
    constexpr std::uint16_t kReturn = 0x8100;
    const auto jump = [](std::uint16_t target) {
        return Bytes{0xC3, static_cast<std::uint8_t>(target), static_cast<std::uint8_t>(target >> 8)};
    };
    // LD HL,$FFFF; LD DE,$FFFE; LD BC,$7FFF; LD (HL),$FF; LDDR; JR $
    const Bytes wipe{0x21, 0xFF, 0xFF, 0x11, 0xFE, 0xFF, 0x01, 0xFF, 0x7F, 0x36, 0xFF, 0xED, 0xB8, 0x18, 0xFE};
    const struct {
        const char* name;
        Bytes code;
        std::vector<test::AyBlock> more;
    } cases[] = {
        {"jump to the reset address", jump(0x0000), {}},
        {"jump into the middle of the ROM", jump(0x2000), {}},
        {"jump to the interrupt routine", jump(0x0038), {}},
        {"jump into the screen", jump(0x4800), {}},
        {"jump to the last byte", jump(0xFFFF), {}},
        {"return through a stack in the ROM", {0x31, 0x00, 0x20, 0xC9}, {}},
        {"endless loop with interrupts off", {0xF3, 0x18, 0xFE}, {}},
        {"halted with interrupts off", {0xF3, 0x76, 0x18, 0xFD}, {}},
        {"wiping its stack and itself", wipe, {}},
        // IM 1; EI; JR $, with RST 38h after the EI of the interrupt routine.
        {"interrupt storm", {0xED, 0x56, 0xFB, 0x18, 0xFE}, {{0x0039, {0xFF}}}},
    };
    for (const auto& c : cases) {
        for (const bool asInit : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (asInit ? " as init" : " as interrupt routine"));
            std::vector<test::AyBlock> blocks{{kCode, c.code}, {kReturn, {0xC9}}};
            blocks.insert(blocks.end(), c.more.begin(), c.more.end());
            const Bytes file = test::makeAy(blocks, asInit ? kCode : kReturn, asInit ? kReturn : kCode, 100);
            // With the beeper muted the library's end of track by silence is off: each program runs
            // for its whole two seconds instead of ending in the library's search for the first sound.
            const test::HostileRun run = test::runHostile(
                [&] {
                    auto decoder = open(file, kRate, "hostile.ay");
                    decoder->setChannelMuted(3, true);
                    return decoder;
                },
                2 * kRate);
            EXPECT_THAT(run.outcome, testing::AnyOf("played", "ended early"));
            EXPECT_LT(run.seconds, test::kHostileSeconds);
            const std::vector<float> next = renderFrames(*open(test::ayTone(), kRate, "tone.ay"), kRate / 2);
            EXPECT_GT(test::toneLevel(next, test::kAyClock / (16 * 252), kRate), 0.05);
        }
    }
}

} // namespace
} // namespace qz
