#include "decoders/chip/AtariAudioDecoder.h"

#include "ChipTestSupport.h"
#include "SndhFiles.h"
#include "core/SourceFile.h"
#include "support/HostileRun.h"
#include "support/Pitch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qz {
namespace {

using test::Bytes;
using test::makeSndh;
using test::renderFrames;
using test::SndhSource;
using test::sourceOf;

constexpr std::int32_t kRate = 48000;

std::unique_ptr<Decoder> open(const Bytes& bytes) {
    return AtariAudioDecoderFactory().open(sourceOf("tune.sndh", bytes), OutputSpec{kRate});
}

double level(const std::vector<float>& stereo, double hz) {
    return test::toneLevel(stereo, hz, kRate);
}

double rms(const std::vector<float>& stereo, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        sum += stereo[2 * i] * stereo[2 * i];
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

std::string failure(const std::function<void()>& action) {
    try {
        action();
    } catch (const DecoderError& error) {
        return error.what();
    }
    return "no failure";
}

// Voices A to C at 440.1, 661.4 and 992.1 Hz, and the DMA sound playing a looped square of 32
// mono samples at 12517 Hz: 391.2 Hz.
SndhSource chordWithDma() {
    return {
        " .asciz \"TC50\"\n",
        " move.l #0xffff8800,%a0\n"
        " lea registers(%pc),%a1\n"
        " moveq #0,%d1\n"
        "1: move.b %d1,(%a0)\n move.b (%a1)+,2(%a0)\n addq.b #1,%d1\n cmp.b #11,%d1\n bne.s 1b\n"
        " move.l #0xffff8900,%a0\n"
        " lea sample(%pc),%a1\n move.l %a1,%d1\n"
        " move.b %d1,7(%a0)\n lsr.l #8,%d1\n move.b %d1,5(%a0)\n lsr.l #8,%d1\n move.b %d1,3(%a0)\n"
        " lea sampleEnd(%pc),%a1\n move.l %a1,%d1\n"
        " move.b %d1,0x13(%a0)\n lsr.l #8,%d1\n move.b %d1,0x11(%a0)\n lsr.l #8,%d1\n move.b %d1,0xf(%a0)\n"
        " move.b #0x81,0x21(%a0)\n" // mono, 12517 Hz
        " move.b #3,1(%a0)",        // play, looped
        "",
        "registers: .byte 284&255,284>>8,189&255,189>>8,126&255,126>>8,0,0x38,15,15,15\n"
        " .even\nsample: .fill 16,1,100\n .fill 16,1,-100\nsampleEnd:\n",
    };
}

TEST(AtariAudioSndh, ReplayCallsFallAtTheTimersRateAndSubsongsSwitch) {
    const struct {
        const char* tag;
        int rate;
    } cases[] = {{"TC50", 50}, {"TA100", 100}, {"!V60", 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        auto decoder = open(makeSndh(test::toneReplay(c.tag)));
        const TrackInfo& info = decoder->info();
        EXPECT_EQ(test::describe(info), "backend=atariaudio format=SNDH player= platform=atarist title=Two Tones "
                                        "author=Quaverlark subsongs=2 current=1 duration=2");
        EXPECT_EQ(decoder->channels(), (std::vector<std::string>{"Voce A", "Voce B", "Voce C", "DAC STE"}));

        const auto out = renderFrames(*decoder, 3 * kRate);
        ASSERT_EQ(out.size() / 2, 2u * kRate) << "subsong 2 lasts its two seconds";
        EXPECT_GT(level(out, 880.3), 0.02);
        EXPECT_LT(level(out, 440.1), 0.002);
        // Call k falls at k / rate seconds and switches the tone on for even k, off for odd k.
        const std::size_t period = kRate / c.rate;
        for (std::size_t k = 0; k + 1 < 2u * c.rate; ++k) {
            const double middle =
                test::toneLevel(out, 880.3, kRate, k * period + period / 5, (k + 1) * period - period / 5);
            if (k % 2 == 0) {
                EXPECT_GT(middle, 0.02) << "call " << k;
            } else {
                EXPECT_LT(middle, 0.008) << "call " << k; // only the coupling filter's tail
            }
        }

        decoder->selectSubsong(0);
        EXPECT_EQ(info.currentSubsong, 0);
        EXPECT_DOUBLE_EQ(*info.duration, 3.0);
        const auto first = renderFrames(*decoder, kRate);
        EXPECT_GT(level(first, 440.1), 0.02);
        EXPECT_LT(level(first, 880.3), 0.002);
    }
}

TEST(AtariAudioSndh, DmaSoundPlaysAndEachVoiceMutes) {
    const Bytes file = makeSndh(chordWithDma());
    const double pitches[4] = {440.1, 661.4, 992.1, 12517.0 / 32};
    for (std::int32_t muted = -1; muted < 4; ++muted) {
        SCOPED_TRACE(muted);
        auto decoder = open(file);
        if (muted >= 0) {
            decoder->setChannelMuted(muted, true);
        }
        const auto out = renderFrames(*decoder, kRate);
        for (int voice = 0; voice < 4; ++voice) {
            if (voice == muted) {
                EXPECT_LT(level(out, pitches[voice]), 0.002) << voice;
            } else {
                EXPECT_GT(level(out, pitches[voice]), 0.02) << voice;
            }
        }
        if (muted >= 0) { // the mute survives a seek back, which starts the replay again
            decoder->seek(0.1);
            const auto again = renderFrames(*decoder, kRate);
            EXPECT_LT(level(again, pitches[muted]), 0.002);
        }
    }
}

// A replay that makes its own sound from MFP timer interrupts: voice B without tone or noise is
// switched between full and no volume by each interrupt, a square at half the interrupt rate.
// Subsong 1 sets timer D through XBIOS Xbtimer (predivider 4, count 123: 4995.1 interrupts a
// second); subsong 2 programs timer A and its vector itself (predivider 4, count 246: 2497.6).
// Each handler ends its interrupt in service, as the MFP's software end-of-interrupt mode asks.
TEST(AtariAudioSndh, MfpTimersDriveInterruptsAtTheirRates) {
    const SndhSource source{
        " .asciz \"##02\"\n .asciz \"TC50\"\n",
        " move.l #0x07003f00,0xffff8800\n"
        " cmp.w #2,%d0\n beq.s 2f\n"
        " pea handlerD(%pc)\n move.w #123,-(%sp)\n move.w #1,-(%sp)\n move.w #3,-(%sp)\n move.w #31,-(%sp)\n"
        " trap #14\n lea 12(%sp),%sp\n rts\n"
        "2: lea handlerA(%pc),%a1\n move.l %a1,0x134\n"
        " move.l #0xfffffa00,%a0\n"
        " move.b #0,0x19(%a0)\n move.b #246,0x1f(%a0)\n move.b #1,0x19(%a0)\n"
        " bset #5,0x07(%a0)\n bset #5,0x13(%a0)",
        "",
        "toggle: lea state(%pc),%a0\n eori.b #15,(%a0)\n move.b (%a0),%d0\n"
        " move.l #0xffff8800,%a0\n move.b #9,(%a0)\n move.b %d0,2(%a0)\n rts\n"
        "handlerD: movem.l %d0/%a0,-(%sp)\n bsr.s toggle\n movem.l (%sp)+,%d0/%a0\n bclr #4,0xfffffa11\n rte\n"
        "handlerA: movem.l %d0/%a0,-(%sp)\n bsr.s toggle\n movem.l (%sp)+,%d0/%a0\n bclr #5,0xfffffa0f\n rte\n"
        "state: .byte 0\n",
    };
    const double timerD = 2457600.0 / 4 / 123 / 2;
    const double timerA = 2457600.0 / 4 / 246 / 2;
    auto decoder = open(makeSndh(source));
    const auto d = renderFrames(*decoder, kRate);
    EXPECT_GT(level(d, timerD), 0.05);
    EXPECT_LT(level(d, timerA), 0.005);
    decoder->selectSubsong(1);
    const auto a = renderFrames(*decoder, kRate);
    EXPECT_GT(level(a, timerA), 0.05);
    EXPECT_LT(level(a, timerD), 0.005);
}

TEST(AtariAudioSndh, HostileProgramsEndWithAClearMessage) {
    const struct {
        const char* name;
        const char* init;
        const char* play;
        const char* message;
    } cases[] = {
        {"endless init", "1: bra.s 1b", "",
         "il replayer non parte: il programma non termina entro 20000000 istruzioni"},
        {"jump outside memory", "jmp 0x500000", "",
         "il replayer non parte: accesso fuori dalla memoria all'indirizzo $500000 (istruzione a $500000)"},
        {"illegal instruction", "nop\n illegal", "", "il replayer non parte: istruzione non valida a $01001C"},
        {"endless play", "", "1: bra.s 1b",
         "il replayer si è fermato: il programma non termina entro 2000000 istruzioni"},
        {"interrupt storm", // timer A at 614400 interrupts a second, each handler a long loop
         " lea handler(%pc),%a1\n move.l %a1,0x134\n move.l #0xfffffa00,%a0\n move.b #1,0x1f(%a0)\n"
         " move.b #1,0x19(%a0)\n bset #5,0x07(%a0)\n bset #5,0x13(%a0)\n bra.s 2f\n"
         "handler: move.w #100,%d0\n1: dbf %d0,1b\n bclr #5,0xfffffa0f\n rte\n2:",
         "", "il replayer si è fermato: il replayer chiede più di 8000000 istruzioni al secondo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = makeSndh({" .asciz \"TC50\"\n", c.init, c.play, ""});
        std::unique_ptr<Decoder> decoder;
        const std::string opened = failure([&] { decoder = open(file); });
        if (decoder == nullptr) {
            EXPECT_EQ(opened, c.message);
            continue;
        }
        std::vector<float> out(2 * kRate);
        EXPECT_EQ(failure([&] { decoder->render(out.data(), kRate); }), c.message);
        EXPECT_EQ(decoder->render(out.data(), 1024), 0u) << "the track ends there";
    }
}

// Programs that do to the ST what no rip should, each as the init routine and as the replay
// routine: jumps to the addresses that hurt other machines (the 68000 sees their low 24 bits: the
// vector table, unmapped space, cartridge and I/O pages), into the system variables, the sound
// chip's and the MFP's registers and to an odd address; an endless loop and a STOP with interrupts
// off; a program that wipes its stack and the vectors and then itself; and an exception storm
// through a handler that returns to the faulting instruction. Each plays its two seconds or ends its
// track with a message, in a bounded time, and a tone plays after it.
TEST(AtariAudioSndh, HostileProgramsEndOnlyTheirOwnTrack) {
    struct Case {
        std::string name;
        std::string code;
    };
    std::vector<Case> cases;
    for (const char* target : {"0xBFC00000", "0x1FC00000", "0x1F000000", "0x40000000", "0x9F800000", "0xDEAD0000",
                               "0xFFFF0000", "0x00000600", "0x00FF8800", "0x00FFFA10", "0x00010001"}) {
        cases.push_back({std::string("jump to ") + target, std::string(" move.l #") + target + ",%a0\n jmp (%a0)"});
    }
    cases.push_back({"endless loop with interrupts off", " move.w #0x2700,%sr\n1: bra.s 1b"});
    cases.push_back({"stopped with interrupts off", " stop #0x2700\n1: bra.s 1b"});
    cases.push_back({"wiping its stack, the vectors and itself",
                     " move.l #0xf000,%a0\n moveq #-1,%d1\n1: move.l %d1,-(%a0)\n cmpa.w #0,%a0\n bne.s 1b\n"
                     " lea 1b(%pc),%a0\n2: move.l %d1,(%a0)+\n bra.s 2b"});
    cases.push_back({"exception storm",
                     " lea 3f(%pc),%a1\n move.l #8,%a0\n1: move.l %a1,(%a0)+\n cmpa.w #0x400,%a0\n bne.s 1b\n"
                     "2: trap #5\n divu #0,%d0\n .short 0xa000\n move.w 1,%d0\n illegal\n bra.s 2b\n3: rte"});
    const Bytes tone = makeSndh(test::toneReplay("TC50"));
    for (const Case& c : cases) {
        for (const bool asInit : {true, false}) {
            SCOPED_TRACE(c.name + (asInit ? " as init" : " as replay"));
            const Bytes file = makeSndh(
                {" .asciz \"TC50\"\n .ascii \"TIME\"\n .short 2\n", asInit ? c.code : "", asInit ? "" : c.code, ""});
            const test::HostileRun run = test::runHostile([&] { return open(file); }, 2 * kRate);
            EXPECT_THAT(run.outcome,
                        testing::AnyOf("played", "ended early", testing::StartsWith("il replayer non parte: "),
                                       testing::StartsWith("il replayer si è fermato: ")));
            EXPECT_LT(run.seconds, test::kHostileSeconds);
            EXPECT_GT(level(renderFrames(*open(tone), kRate / 2), 880.3), 0.02);
        }
    }
}

// A subsong whose init fails ends the track: the machine is left half set up.
TEST(AtariAudioSndh, FailedSubsongStartEndsTheTrack) {
    auto decoder = open(makeSndh(
        test::SndhSource{" .asciz \"##02\"\n .asciz \"TC50\"\n", " cmp.w #2,%d0\n bne.s 1f\n illegal\n1:", "", ""}));
    std::vector<float> out(2 * 1024);
    ASSERT_EQ(decoder->render(out.data(), 1024), 1024u);
    EXPECT_EQ(failure([&] { decoder->selectSubsong(1); }).rfind("il replayer non parte: istruzione non valida", 0), 0u);
    EXPECT_EQ(decoder->render(out.data(), 1024), 0u);
    decoder->selectSubsong(0);
    EXPECT_EQ(decoder->render(out.data(), 1024), 1024u) << "a subsong that starts plays again";
}

// The packed file reaches the backend as it is (Debian's libancient has no ICE unpacker).
TEST(AtariAudioSndh, IcePackedFilePlaysLikeTheFileItHolds) {
    const Bytes plain = makeSndh(test::toneReplay("TC50"));
    const Bytes packed = test::packIceLiterals(plain);
    const test::TempDir dir;
    const auto path = dir.path() / "tune.sndh";
    test::writeBytes(path, packed);
    const SourceFile source = loadSourceFile(path);
    ASSERT_EQ(source.data, packed);
    AtariAudioDecoderFactory factory;
    EXPECT_EQ(factory.probe(source), 50);
    auto decoder = factory.open(source, OutputSpec{kRate});
    EXPECT_EQ(decoder->info().title, "Two Tones");
    const auto out = renderFrames(*decoder, kRate / 2);
    EXPECT_EQ(out, renderFrames(*open(plain), kRate / 2));
    EXPECT_GT(level(out, 880.3), 0.02);

    // One layer is unpacked, never more; a damaged stream says so.
    EXPECT_EQ(failure([&] { open(test::packIceLiterals(packed)); }), "non è un file YM valido");
    Bytes damaged = packed;
    damaged.pop_back();
    EXPECT_EQ(failure([&] { open(damaged); }),
              "non è un file SNDH o YM valido: il contenuto compresso con ICE è danneggiato");
}

TEST(AtariAudioSndh, UnknownLengthPlaysThreeMinutesWithAFade) {
    auto decoder = open(makeSndh(chordWithDma()));
    EXPECT_DOUBLE_EQ(*decoder->info().duration, 180.0);
    decoder->seek(174.0);
    const auto out = renderFrames(*decoder, 10 * kRate);
    ASSERT_EQ(out.size() / 2, 6u * kRate);
    const double full = rms(out, 0, kRate / 2);
    EXPECT_NEAR(rms(out, 3 * kRate + kRate / 2 - 2400, 3 * kRate + kRate / 2 + 2400) / full, 0.5, 0.1);
    EXPECT_LT(rms(out, 6 * kRate - 480, 6 * kRate), full * 0.02);
}

// The ST's sound from outside the emulation: its YM2149 runs at 2 MHz and sounds at
// 2000000 / (16 × period); the STE's DMA sound plays at 6258, 12517, 25033 or 50066 Hz, so a looped
// sine of 32 samples sounds at a 32nd of that. The replay steps voice A through a table of periods
// over the chip's range, ten calls (0.2 s) each; subsong k plays the DMA sine at the k-th rate.
TEST(AtariAudioSndh, PsgPeriodsAndDmaRatesSoundAtTheMachinesPitch) {
    const int periods[] = {3000, 2000, 1000, 568, 284, 142, 71, 36, 18};
    const double dmaRates[] = {6258, 12517, 25033, 50066};
    std::string table = "periods: .short ";
    for (int period : periods) {
        table += std::to_string(period) + (period == periods[std::size(periods) - 1] ? "\n" : ",");
    }
    std::string sine = " .even\nsample: .byte ";
    for (int i = 0; i < 32; ++i) {
        sine += std::to_string(std::lround(100 * std::sin(2 * std::numbers::pi * i / 32))) + (i < 31 ? "," : "\n");
    }
    const SndhSource source{
        " .asciz \"##04\"\n .asciz \"TC50\"\n .ascii \"TIME\"\n .short 2,1,1,1\n",
        " move.l #0x07003e00,0xffff8800\n" // mixer: tone A only
        " move.l #0x08000f00,0xffff8800\n" // volume A 15
        " lea calls(%pc),%a1\n clr.w (%a1)\n"
        " move.l #0xffff8900,%a0\n"
        " lea sample(%pc),%a1\n move.l %a1,%d1\n"
        " move.b %d1,7(%a0)\n lsr.l #8,%d1\n move.b %d1,5(%a0)\n lsr.l #8,%d1\n move.b %d1,3(%a0)\n"
        " lea sample+32(%pc),%a1\n move.l %a1,%d1\n"
        " move.b %d1,0x13(%a0)\n lsr.l #8,%d1\n move.b %d1,0x11(%a0)\n lsr.l #8,%d1\n move.b %d1,0xf(%a0)\n"
        " subq.b #1,%d0\n or.b #0x80,%d0\n move.b %d0,0x21(%a0)\n" // mono at the subsong's rate
        " move.b #3,1(%a0)",                                       // play, looped
        " lea calls(%pc),%a1\n"
        " moveq #0,%d0\n move.w (%a1),%d0\n addq.w #1,(%a1)\n"
        " divu #10,%d0\n cmp.w #9,%d0\n bcc.s 1f\n"
        " add.w %d0,%d0\n lea periods(%pc),%a2\n move.w (%a2,%d0.w),%d1\n"
        " move.l #0xffff8800,%a0\n"
        " move.b #0,(%a0)\n move.b %d1,2(%a0)\n lsr.w #8,%d1\n move.b #1,(%a0)\n move.b %d1,2(%a0)\n"
        "1:",
        "calls: .short 0\n" + table + sine,
    };
    const Bytes file = makeSndh(source);
    auto decoder = open(file);
    decoder->selectSubsong(0);
    decoder->setChannelMuted(3, true);
    const auto notes = renderFrames(*decoder, 2 * kRate);
    const std::size_t frames = kRate / 5;
    for (std::size_t i = 0; i < std::size(periods); ++i) {
        const double expected = 2000000.0 / (16 * periods[i]);
        const double heard =
            test::peakFrequency(notes, kRate, 20, 16000, i * frames + frames / 8, (i + 1) * frames - 200);
        EXPECT_NEAR(test::cents(heard, expected), 0.0, 20.0) << "period " << periods[i];
    }
    for (std::int32_t subsong = 0; subsong < 4; ++subsong) {
        auto dma = open(file);
        dma->selectSubsong(subsong);
        for (std::int32_t voice = 0; voice < 3; ++voice) {
            dma->setChannelMuted(voice, true);
        }
        const auto out = renderFrames(*dma, kRate / 2);
        const double expected = dmaRates[subsong] / 32;
        EXPECT_NEAR(test::cents(test::peakFrequency(out, kRate, 20, 16000), expected), 0.0, 20.0) << subsong;
    }
}

} // namespace
} // namespace qz
