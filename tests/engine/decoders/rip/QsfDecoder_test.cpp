#include "decoders/rip/QsfDecoder.h"

#include "core/BuiltinDecoders.h"
#include "core/DecoderRegistry.h"

#include "engine/decoders/chip/ChipTestSupport.h"
#include "support/HostileRun.h"
#include "support/QsfFiles.h"
#include "support/Tone.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qz {
namespace {

using chips::Kabuki;
using test::describe;
using test::makeXsf;
using test::qsfRecord;
using test::qsfTones;
using test::renderFrames;
using test::TempDir;
using test::toneLevel;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kRate = 48000;
constexpr double kFirst = 24038.0 / 32;  // voice 1, left, from the start
constexpr double kSecond = 24038.0 / 40; // voice 2, right, from one second on

std::unique_ptr<Decoder> open(const Bytes& file, const std::string& name = "tones.qsf") {
    return QsfDecoderFactory().open(SourceFile{name, file, {}}, OutputSpec{kRate});
}

std::string failure(const Bytes& file) {
    return test::openFailure([&] { return open(file); });
}

// One side of interleaved stereo, the other silenced.
std::vector<float> side(const std::vector<float>& stereo, int channel) {
    std::vector<float> out(stereo.size());
    for (std::size_t i = static_cast<std::size_t>(channel); i < stereo.size(); i += 2) {
        out[i] = stereo[i];
    }
    return out;
}

TEST(QsfDecoder, ProbeClaimsQsfAndTakesItsPlaceInTheRegistry) {
    QsfDecoderFactory factory;
    EXPECT_EQ(factory.probe(SourceFile{"a.miniqsf", qsfTones(), {}}), 80);
    EXPECT_EQ(factory.probe(SourceFile{"a.qsflib", qsfTones(), {}}), 0);
    EXPECT_EQ(factory.probe(SourceFile{"a.gsf", makeXsf(0x22, {1}), {}}), 0);
    EXPECT_EQ(factory.name(), "qsf");
    EXPECT_EQ(factory.description(), "z80ex: QSound delle schede arcade Capcom (QSF), senza gli effetti del DSP");

    DecoderRegistry registry;
    registerBuiltinDecoders(registry);
    std::vector<std::string_view> rips;
    for (const auto& candidate : registry.factories()) {
        if (candidate->name() == "psf" || candidate->name() == "qsf" || candidate->name() == "gsf") {
            rips.push_back(candidate->name());
        }
    }
    EXPECT_EQ(rips, (std::vector<std::string_view>{"psf", "qsf", "gsf"}));
    const auto candidates = registry.probe(SourceFile{"tones.qsf", qsfTones(), {}});
    ASSERT_FALSE(candidates.empty());
    EXPECT_EQ(candidates.front().factory->name(), "qsf");
}

TEST(QsfDecoder, DescribesItselfFromTheTags) {
    const auto decoder = open(qsfTones("title=Two Voices\nartist=Quaverlark\nlength=0:42\nfade=3\n"));
    EXPECT_EQ(describe(decoder->info()), describe({.backend = "qsf",
                                                   .format = "QSF",
                                                   .player = "z80ex e voci QSound proprie, senza eco né filtri Q1",
                                                   .platform = "arcade",
                                                   .title = "Two Voices",
                                                   .author = "Quaverlark",
                                                   .duration = 45.0}));
    std::vector<std::string> voices;
    for (int i = 1; i <= 16; ++i) {
        voices.push_back("Voce " + std::to_string(i));
    }
    EXPECT_EQ(decoder->channels(), voices);
}

// The first voice loops its 64 bytes for the whole time; the second waits for 250 interrupts and
// plays from a ROM bank and a sample bank.
TEST(QsfDecoder, VoicesPlayAtTheirPitchLoopAndFollowTheInterrupt) {
    const auto decoder = open(qsfTones());
    const std::vector<float> early = renderFrames(*decoder, kRate * 9 / 10);
    const std::vector<float> late = renderFrames(*decoder, kRate * 11 / 10);
    ASSERT_EQ(late.size(), static_cast<std::size_t>(2 * kRate * 11 / 10));

    EXPECT_GT(toneLevel(side(early, 0), kFirst, kRate), 0.05);
    EXPECT_LT(toneLevel(side(early, 0), kFirst * 1.1, kRate), 0.01);
    for (std::size_t i = 1; i < early.size(); i += 2) {
        ASSERT_EQ(early[i], 0.0f) << "right side sounds at frame " << i / 2;
    }
    const std::vector<float> tail(late.begin() + kRate / 5, late.end()); // from 1.1 s on
    EXPECT_GT(toneLevel(side(tail, 0), kFirst, kRate), 0.05);
    EXPECT_GT(toneLevel(side(tail, 1), kSecond, kRate), 0.05);
    EXPECT_LT(toneLevel(side(tail, 1), kFirst, kRate), 0.01);
    EXPECT_LT(toneLevel(side(tail, 0), kSecond, kRate), 0.01);

    std::size_t onset = 0;
    while (onset < late.size() / 2 && late[2 * onset + 1] == 0.0f) {
        ++onset;
    }
    const double seconds = 0.9 + static_cast<double>(onset) / kRate;
    EXPECT_NEAR(seconds, 1.0, 0.005);
}

TEST(QsfDecoder, EachVoiceMutesOnItsOwn) {
    const struct {
        std::vector<int> muted;
        bool first;
        bool second;
    } cases[] = {
        {{}, true, true}, {{0}, false, true}, {{1}, true, false}, {{0, 1}, false, false}, {{2, 7, 15}, true, true},
    };
    for (const auto& c : cases) {
        const auto decoder = open(qsfTones());
        for (const int voice : c.muted) {
            decoder->setChannelMuted(voice, true);
        }
        // The second seek goes back and restarts the board: the mutes hold across it.
        for (int pass = 0; pass < 2; ++pass) {
            decoder->seek(1.2);
            const std::vector<float> samples = renderFrames(*decoder, kRate / 2);
            EXPECT_EQ(toneLevel(samples, kFirst, kRate) > 0.05, c.first) << pass;
            EXPECT_EQ(toneLevel(samples, kSecond, kRate) > 0.05, c.second) << pass;
        }
    }
}

// Targets on whole native frames, where the restarted resampler meets the straight one.
TEST(QsfDecoder, SeeksByRunningTheBoardToTheTarget) {
    const Bytes file = qsfTones("length=2\nfade=0.5\n");
    test::expectSeeksMatchTheStraightRender([&] { return open(file); }, kRate, 2.5, {1.5, 0.5, 2.0});
}

// The program as a Kabuki board holds it: opcodes and operands encrypted apart, the key in the file.
TEST(QsfDecoder, KabukiEncryptedProgramPlaysTheSame) {
    const test::QsfTones tones;
    const Kabuki key{0x01234567, 0x54163072, 0x5151, 0x51};
    const Bytes encrypted = tones.encryptedSection(key);
    const auto program = encrypted.begin() + 33; // after the key's record and the program's header
    ASSERT_NE(Bytes(program, program + 0x100), Bytes(tones.fixed.bytes.begin(), tones.fixed.bytes.begin() + 0x100));
    const auto plain = open(makeXsf(0x41, tones.section()));
    const auto decrypted = open(makeXsf(0x41, encrypted));
    EXPECT_EQ(renderFrames(*decrypted, kRate * 3 / 2), renderFrames(*plain, kRate * 3 / 2));

    // Without its key the program is noise to the Z80 and plays nothing of the tones.
    const Bytes keyless(encrypted.begin() + 22, encrypted.end());
    const std::vector<float> garbled = renderFrames(*open(makeXsf(0x41, keyless)), kRate / 2);
    EXPECT_LT(toneLevel(garbled, kFirst, kRate), 0.01);
}

TEST(QsfDecoder, MiniQsfTakesTheProgramFromItsLibrary) {
    TempDir dir;
    test::writeBytes(dir.path() / "board.qsflib", qsfTones("title=Library\nartist=Composer\n"));
    const Bytes mini = makeXsf(0x41, {}, "_lib=Board.QSFLIB\ntitle=Mini\n");
    const auto decoder = QsfDecoderFactory().open(SourceFile{dir.path() / "song.miniqsf", mini, {}}, OutputSpec{kRate});
    EXPECT_EQ(decoder->info().format, "MiniQSF");
    EXPECT_EQ(decoder->info().title, "Mini");
    EXPECT_EQ(decoder->info().author, "Composer");
    EXPECT_GT(toneLevel(renderFrames(*decoder, kRate / 2), kFirst, kRate), 0.05);
}

// However large the claims, nothing is placed beyond what the board can address.
TEST(QsfDecoder, SectionsNeverReachBeyondTheBoard) {
    const Bytes z80 = qsfRecord("Z80", 0, {0x76});
    const struct {
        Bytes section;
        const char* message;
    } cases[] = {
        {test::joined({z80, qsfRecord("KEY", 8, {1, 2, 3, 4})}), "programma non valido per questo sistema"},
        {test::joined({z80, qsfRecord("Z80", 0x48000, {1})}), "programma non valido per questo sistema"},
        {test::joined({z80, qsfRecord("SMP", 0x1000000, {1})}), "programma non valido per questo sistema"},
        {test::joined({z80, qsfRecord("SMP", 0xFFFFFFFF, {1})}), "programma non valido per questo sistema"},
        {test::joined({z80, qsfRecord("SMP", 0x3FFFFFFF, {}, 0x40000000)}), "programma non valido per questo sistema"},
        {test::joined({z80, qsfRecord("SMP", 0, {1, 2}, 3)}), "programma non valido per questo sistema"},
        {test::joined({z80, qsfRecord("BIN", 0, {1})}), "programma non valido per questo sistema"},
        {Bytes(10, 0), "QSF senza il programma dello Z80"},
        {qsfRecord("SMP", 0, {1}), "QSF senza il programma dello Z80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure(makeXsf(0x41, c.section)), c.message);
    }
    // The last byte of each space is still on the board; a short tail after a record is ignored.
    const Bytes edges = test::joined({qsfRecord("Z80", 0x47FFF, {0x76}), qsfRecord("SMP", 0xFFFFFF, {1}),
                                      qsfRecord("KEY", 10, {1}), Bytes(10, 0xEE)});
    EXPECT_EQ(failure(makeXsf(0x41, edges)), "opened");
}

// A Z80 program of a few bytes in a QSF with the test board's samples.
Bytes qsfProgram(const std::vector<std::uint8_t>& z80) {
    return makeXsf(0x41, test::joined({qsfRecord("Z80", 0, z80), qsfRecord("SMP", 0, test::QsfTones().samples)}),
                   "length=2\nfade=0\n");
}

// Programs that do to the board what no rip should, in the forms a Z80 takes: jumps to where no
// program is, into the chip's ports and shared RAM, into a bank the rip does not have; endless loops
// and a halt with interrupts off; a program that overwrites itself and its stack; and an interrupt
// storm that recurses down through all of memory, writing to the chip and the bank register as it
// goes. Each plays its two seconds or ends its track in a bounded time, and the tones play after it.
TEST(QsfDecoder, HostileProgramsEndOnlyTheirOwnTrack) {
    const auto jump = [](std::uint16_t target) {
        std::vector<std::uint8_t> code{0x31, 0xF0, 0xFF, 0xC3, 0, 0}; // LD SP,FFF0; JP target
        code[4] = static_cast<std::uint8_t>(target);
        code[5] = static_cast<std::uint8_t>(target >> 8);
        return code;
    };
    // LD A,15; LD (D003),A (the last bank, past the rip's end); JP 8000
    std::vector<std::uint8_t> absentBank{0x3E, 0x0F, 0x32, 0x03, 0xD0, 0xC3, 0x00, 0x80};
    // LD HL,copy; LD DE,F000; LD BC,end-copy; LDIR; JP F000. copy: LD HL,F000; LD DE,F001; LD BC,0FFF;
    // LD (HL),FFh; LDIR (through itself and the stack at the top); JR $-2
    std::vector<std::uint8_t> overwrite{0x31, 0xF0, 0xFF, 0x21, 0x11, 0x00, 0x11, 0x00, 0xF0, 0x01, 0x0F,
                                        0x00, 0xED, 0xB0, 0xC3, 0x00, 0xF0, 0x21, 0x00, 0xF0, 0x11, 0x01,
                                        0xF0, 0x01, 0xFF, 0x0F, 0x36, 0xFF, 0xED, 0xB0, 0x18, 0xFE};
    // IM 1; EI; JR $. At 38h: EI; RST 38h (each interrupt pushes and recurses, never returning)
    std::vector<std::uint8_t> storm{0x31, 0xF0, 0xFF, 0xED, 0x56, 0xFB, 0x18, 0xFE};
    storm.resize(0x38, 0x00);
    storm.insert(storm.end(), {0xFB, 0xFF});
    const struct {
        const char* name;
        std::vector<std::uint8_t> z80;
    } cases[] = {
        {"jump to the reset address", jump(0x0000)},
        {"jump to where nothing answers", jump(0xE000)},
        {"jump into the chip's ports", jump(0xD000)},
        {"jump into the middle of the shared RAM", jump(0xC800)},
        {"jump to the last byte", jump(0xFFFF)},
        {"jump into a bank the rip lacks", absentBank},
        {"endless loop with interrupts off", {0xF3, 0x18, 0xFE}},
        {"halted with interrupts off", {0xF3, 0x76, 0x18, 0xFD}},
        {"overwriting itself and its stack", overwrite},
        {"interrupt storm", storm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::HostileRun run = test::runHostile([&] { return open(qsfProgram(c.z80)); }, 2 * kRate);
        EXPECT_THAT(run.outcome, testing::AnyOf("played", "ended early"));
        EXPECT_LT(run.seconds, test::kHostileSeconds);
        EXPECT_GT(toneLevel(renderFrames(*open(qsfTones()), kRate / 2), kFirst, kRate), 0.05);
    }
}

} // namespace
} // namespace qz
