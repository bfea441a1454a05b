#include "decoders/chip/AtariAudioDecoder.h"

#include "YmFiles.h"
#include "support/Pitch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qz {
namespace {

using test::Bytes;
using test::describe;
using test::DigimixTune;
using test::makeLha;
using test::makeYm;
using test::renderFrames;
using test::sourceOf;
using test::toneFrame;
using test::TrackerLine;
using test::TrackerTune;
using test::YmFrame;
using test::YmTune;

constexpr std::int32_t kRate = 48000;

double level(const std::vector<float>& stereo, double hz, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    return test::toneLevel(stereo, hz, kRate, from, to);
}

// Tone periods at 2 MHz: 2000000 / (16 × period).
constexpr std::uint32_t k440 = 284; // 440.1 Hz
constexpr std::uint32_t k660 = 189; // 661.4 Hz
constexpr std::uint32_t k990 = 126; // 992.1 Hz

std::unique_ptr<Decoder> open(const Bytes& bytes, const char* name = "tune.ym") {
    return AtariAudioDecoderFactory().open(sourceOf(name, bytes), OutputSpec{kRate});
}

YmTune chord(const std::string& magic, std::size_t frames) {
    YmTune tune;
    tune.magic = magic;
    tune.frames.assign(frames, toneFrame(k440, k660, k990));
    return tune;
}

TEST(AtariAudioDecoder, ProbeLooksAtTheHeaderAndTheName) {
    Bytes lha(22, 0);
    lha[0] = 40;
    std::copy_n("-lh5-", 5, lha.begin() + 2);
    Bytes sndh(32, 0);
    sndh[0] = 0x60;
    std::copy_n("SNDH", 4, sndh.begin() + 12);
    Bytes jumpFirst = sndh;
    jumpFirst[0] = 0x4E;
    Bytes mix(32, 0);
    std::copy_n("MIX1LeOnArD!", 12, mix.begin());
    Bytes leonard = mix;
    std::copy_n("ABCD", 4, leonard.begin());
    const struct {
        const char* name;
        Bytes bytes;
        std::int32_t score;
    } cases[] = {
        {"a.ym", makeYm(chord("YM3!", 2)), 80},
        {"a.ym", makeYm(chord("YM2!", 2)), 80},
        {"a.ym", makeYm(chord("YM3b", 2)), 80},
        {"a.bin", makeYm(chord("YM4!", 2)), 80},
        {"a.bin", makeYm(chord("YM5!", 2)), 80},
        {"a.bin", makeYm(chord("YM6!", 2)), 80},
        {"a.ym", Bytes{'Y', 'M', '3', '!', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0}, // 16 bytes
        {"a.ym", lha, 80},
        {"a.YM", lha, 80},
        {"a.lha", lha, 0},
        {"a.sndh", sndh, 80},
        {"a.sndh", jumpFirst, 0}, // not a 68000 branch
        {"a.ym", mix, 80},
        {"a.bin", leonard, 80}, // whatever the first four bytes
        {"a.ym", Bytes(64, 'x'), 0},
    };
    AtariAudioDecoderFactory factory;
    for (const auto& c : cases) {
        EXPECT_EQ(factory.probe(sourceOf(c.name, c.bytes)), c.score) << c.name << " " << c.bytes.size();
    }
}

// Every version plays a held chord for its frames at its rate, then ends.
TEST(AtariAudioDecoder, EveryVersionPlaysItsFramesAtItsRate) {
    const struct {
        const char* magic;
        std::uint32_t attributes;
        std::uint16_t rate;
        const char* format;
    } cases[] = {
        {"YM2!", 0, 50, "YM 2"}, {"YM3!", 0, 50, "YM 3"}, {"YM3b", 0, 50, "YM 3b"},
        {"YM4!", 1, 50, "YM 4"}, {"YM4!", 0, 50, "YM 4"}, {"YM5!", 1, 50, "YM 5"},
        {"YM5!", 0, 60, "YM 5"}, {"YM6!", 1, 50, "YM 6"}, {"YM6!", 0, 200, "YM 6"},
    };
    for (const auto& c : cases) {
        YmTune tune = chord(c.magic, 75);
        tune.attributes = c.attributes;
        tune.rate = c.rate;
        const bool named = tune.magic[2] >= '4';
        auto decoder = open(makeYm(tune));
        const TrackInfo& info = decoder->info();
        EXPECT_EQ(info.backend, "atariaudio");
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.platform, "atarist");
        EXPECT_EQ(info.title, named ? "Test Tune" : "") << c.format;
        EXPECT_EQ(info.author, named ? "Quaverlark" : "") << c.format;
        EXPECT_EQ(info.subsongCount, 1);
        const std::uint64_t expected = 75ull * kRate / c.rate;
        ASSERT_TRUE(info.duration);
        EXPECT_DOUBLE_EQ(*info.duration, static_cast<double>(expected) / kRate) << c.format;
        EXPECT_EQ(decoder->channels(), (std::vector<std::string>{"Voce A", "Voce B", "Voce C"}));

        const auto out = renderFrames(*decoder, expected + 5000);
        ASSERT_EQ(out.size() / 2, expected) << c.format << " " << c.attributes;
        for (double hz : {440.1, 661.4, 992.1}) {
            EXPECT_GT(level(out, hz), 0.02) << c.format << " " << hz;
        }
        EXPECT_LT(level(out, 550), 0.002) << c.format;
        std::vector<float> after(2);
        EXPECT_EQ(decoder->render(after.data(), 1), 0u);
    }
}

TEST(AtariAudioDecoder, ClockOfTheFileSetsThePitch) {
    YmTune tune = chord("YM5!", 50);
    tune.clock = 1000000; // half the ST's clock: an octave down
    const auto out = renderFrames(*open(makeYm(tune)), kRate);
    EXPECT_GT(level(out, 220.05), 0.02);
    EXPECT_LT(level(out, 440.1), 0.002);
}

// At the chip clocks YM files give (an Atari ST's 2 MHz, an Amstrad CPC's 1 MHz, a ZX Spectrum's
// 1.7734 MHz), a table of periods over the range, each for ten frames on voices A, B and C in turn,
// sounds at the data sheet's clock / (16 × period).
TEST(AtariAudioDecoder, TonePeriodsSoundAtTheClockOfTheFileOverTheRange) {
    const std::uint32_t periods[] = {3000, 2000, 1000, 568, 284, 142, 71, 36, 18};
    for (std::uint32_t clock : {2000000u, 1000000u, 1773400u}) {
        YmTune tune;
        tune.magic = "YM6!";
        tune.clock = clock;
        for (std::size_t i = 0; i < std::size(periods); ++i) {
            std::uint32_t voices[3] = {};
            voices[i % 3] = periods[i];
            for (int frame = 0; frame < 10; ++frame) {
                tune.frames.push_back(toneFrame(voices[0], voices[1], voices[2]));
            }
        }
        const auto out = renderFrames(*open(makeYm(tune)), 2 * kRate);
        const std::size_t frames = kRate / 5;
        for (std::size_t i = 0; i < std::size(periods); ++i) {
            const double heard =
                test::peakFrequency(out, kRate, 20, 16000, i * frames + frames / 8, (i + 1) * frames - 100);
            EXPECT_NEAR(test::cents(heard, clock / (16.0 * periods[i])), 0.0, 20.0)
                << clock << " Hz, period " << periods[i];
        }
    }
}

TEST(AtariAudioDecoder, MutingEachVoiceRemovesIt) {
    const double pitches[3] = {440.1, 661.4, 992.1};
    for (std::int32_t voice = 0; voice < 3; ++voice) {
        auto decoder = open(makeYm(chord("YM5!", 100)));
        decoder->setChannelMuted(voice, true);
        const auto out = renderFrames(*decoder, kRate);
        for (int other = 0; other < 3; ++other) {
            if (other == voice) {
                EXPECT_LT(level(out, pitches[other]), 0.0005) << voice;
            } else {
                EXPECT_GT(level(out, pitches[other]), 0.02) << voice << " " << other;
            }
        }
        // The mute survives a seek and is undone on request.
        decoder->seek(0.5);
        decoder->setChannelMuted(voice, false);
        EXPECT_GT(level(renderFrames(*decoder, kRate / 2), pitches[voice]), 0.02) << voice;
    }
}

// One pitch a second: after a seek the tune goes on with the pitch of the target's second.
TEST(AtariAudioDecoder, SeekingLands) {
    YmTune tune;
    tune.magic = "YM6!";
    for (std::uint32_t period : {k440, k660, k990}) {
        for (int i = 0; i < 50; ++i) {
            tune.frames.push_back(toneFrame(period));
        }
    }
    auto decoder = open(makeYm(tune));
    const struct {
        double seconds;
        double position;
        double hz;
    } cases[] = {{2.25, 2.25, 992.1}, {1.5, 1.5, 661.4}, {0.1, 0.1, 440.1}, {-5, 0, 440.1}};
    for (const auto& c : cases) {
        decoder->seek(c.seconds);
        EXPECT_NEAR(decoder->position(), c.position, 1.0 / kRate) << c.seconds;
        const auto out = renderFrames(*decoder, kRate / 5);
        EXPECT_GT(level(out, c.hz), 0.02) << c.seconds;
        EXPECT_NEAR(decoder->position(), c.position + 0.2, 1.0 / kRate) << c.seconds;
    }
    decoder->seek(100);
    EXPECT_DOUBLE_EQ(decoder->position(), 3.0);
    std::vector<float> out(2);
    EXPECT_EQ(decoder->render(out.data(), 1), 0u);
    decoder->selectSubsong(0);
    EXPECT_EQ(decoder->position(), 0.0);
    EXPECT_GT(level(renderFrames(*decoder, kRate / 5), 440.1), 0.02);
}

// Voice C holds volume 15 with its tone off; its drum alternates full volume and silence every
// 4 samples at 9600 Hz (4 × 64 predivision), a 1200 Hz square.
YmTune drumTune(const std::string& magic, std::uint32_t attributes, const Bytes& drum) {
    YmTune tune;
    tune.magic = magic;
    tune.attributes = attributes;
    tune.drums = {Bytes(10, 0), drum};
    for (int i = 0; i < 50; ++i) {
        YmFrame f = toneFrame(k440);
        if (i == 0) {
            f[10] = 1; // drum 1
            if (magic == "YM6!") {
                f[3] = 0x70; // second slot: drum (01) on voice C (11)
            } else {
                f[3] = 0x30; // drum on voice C
            }
            f[8] |= 5 << 5; // predivider 64
            f[15] = 4;
        }
        tune.frames.push_back(f);
    }
    return tune;
}

TEST(AtariAudioDecoder, DigidrumsPlayOnTheirVoice) {
    Bytes eightBit;
    Bytes fourBit;
    for (int i = 0; i < 4800; ++i) {
        eightBit.push_back(i % 8 < 4 ? 255 : 0);
        fourBit.push_back(i % 8 < 4 ? 15 : 0);
    }
    Bytes signedBits = eightBit;
    for (auto& b : signedBits) {
        b ^= 0x80;
    }
    const struct {
        const char* magic;
        std::uint32_t attributes;
        const Bytes& drum;
    } cases[] = {
        {"YM5!", 1, eightBit},
        {"YM5!", 3, signedBits},
        {"YM6!", 5, fourBit},
        {"YM4!", 0, eightBit},
    };
    for (const auto& c : cases) {
        // The drum lasts half a second, then the voice is quiet.
        const auto out = renderFrames(*open(makeYm(drumTune(c.magic, c.attributes, c.drum))), kRate);
        EXPECT_GT(level(out, 1200, 0, kRate / 2), 0.05) << c.magic << " " << c.attributes;
        EXPECT_LT(level(out, 1200, kRate / 2 + 100), 0.001) << c.magic;
        EXPECT_GT(level(out, 440.1), 0.02) << c.magic;

        auto muted = open(makeYm(drumTune(c.magic, c.attributes, c.drum)));
        muted->setChannelMuted(2, true);
        EXPECT_LT(level(renderFrames(*muted, kRate / 2), 1200), 0.001) << c.magic;
    }
    // Without the effect code, voice C holds a steady level and nothing sounds at 1200 Hz.
    YmTune plain = drumTune("YM5!", 1, eightBit);
    plain.frames[0][3] = 0;
    EXPECT_LT(level(renderFrames(*open(makeYm(plain)), kRate / 2), 1200), 0.001);
}

// The timer effects of YM5 and YM6 on voice A, whose tone is off: the SID voice switches its volume
// on and off, the sinus SID moves it along a sine in eight ticks, the sync buzzer restarts a falling
// envelope (shape 9, over in 0.77 ms) at every tick. Timer: 2457600 / (10 × 245) = 1003.1 Hz.
TEST(AtariAudioDecoder, TimerEffects) {
    const double timer = 2457600.0 / (10 * 245);
    const struct {
        const char* magic;
        std::uint8_t code; // high nibble of register 1
        std::uint8_t volume;
        double hz;
    } cases[] = {
        {"YM5!", 0x10, 15, timer / 2}, // SID voice
        {"YM6!", 0x10, 15, timer / 2}, // SID voice
        {"YM6!", 0x90, 15, timer / 8}, // sinus SID
        {"YM6!", 0xD0, 0x09, timer},   // sync buzzer
    };
    for (const auto& c : cases) {
        YmTune tune;
        tune.magic = c.magic;
        for (int i = 0; i < 50; ++i) {
            YmFrame f = toneFrame(0);
            f[7] = 0x3F;
            f[8] = c.volume;
            f[11] = 6;
            f[1] = c.code;
            f[6] = 2 << 5; // predivider 10
            f[14] = 245;
            tune.frames.push_back(f);
        }
        const auto out = renderFrames(*open(makeYm(tune)), kRate);
        EXPECT_GT(level(out, c.hz), 0.01) << c.magic << " " << int(c.code);
        EXPECT_LT(level(out, c.hz * 1.37), 0.003) << c.magic << " " << int(c.code);

        for (auto& f : tune.frames) {
            f[1] = 0;
        }
        const auto still = renderFrames(*open(makeYm(tune)), kRate);
        EXPECT_LT(level(still, c.hz), 0.001) << c.magic << " " << int(c.code);
    }
}

TEST(AtariAudioDecoder, LhaPackedFilePlaysLikeTheFileItHolds) {
    YmTune tune = drumTune("YM5!", 1, Bytes(2000, 200));
    const Bytes plain = makeYm(tune);
    const Bytes packed = makeLha("tune.ym", plain);
    EXPECT_EQ(AtariAudioDecoderFactory().probe(sourceOf("tune.ym", packed)), 80);
    auto fromArchive = open(packed);
    EXPECT_EQ(fromArchive->info().format, "YM 5");
    EXPECT_EQ(fromArchive->info().title, "Test Tune");
    EXPECT_EQ(renderFrames(*fromArchive, kRate), renderFrames(*open(plain), kRate));

    Bytes damaged = packed;
    damaged.resize(damaged.size() / 2);
    EXPECT_THROW(open(damaged), DecoderError);
}

TEST(AtariAudioDecoder, BrokenFilesFailWithTheirReason) {
    YmTune slow = chord("YM5!", 10);
    slow.rate = 0;
    YmTune fast = chord("YM6!", 10);
    fast.clock = 40000000;
    Bytes cut = makeYm(chord("YM5!", 10));
    cut.resize(cut.size() - 100);
    Bytes noDrum = makeYm(drumTune("YM5!", 1, Bytes(100, 1)));
    noDrum.resize(80);
    const struct {
        Bytes bytes;
        const char* message;
    } cases[] = {
        {cut, "non è un file YM valido"},
        {noDrum, "non è un file YM valido"},
        {Bytes{'Y', 'M', '3', '!', 0, 0}, "non è un file YM valido"},
        {makeYm(slow), "frequenza dei frame non valida: 0 Hz"},
        {makeYm(fast), "clock del YM2149 fuori dai limiti: 40000000 Hz"},
    };
    for (const auto& c : cases) {
        try {
            open(c.bytes);
            ADD_FAILURE() << "opened " << c.message;
        } catch (const DecoderError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

double pitchBetween(const std::vector<float>& stereo, double from, double to) {
    return test::peakFrequency(stereo, kRate, 50, 5000, static_cast<std::size_t>(from * kRate),
                               static_cast<std::size_t>(to * kRate));
}

// A bank holding one second of a sine of 32 samples a period at 14080 Hz (440 Hz), then half a second
// of one of 20 samples at 10000 Hz (500 Hz). The blocks: the first stretch once, the second twice, a
// block never repeated, the first stretch at double rate (880 Hz), and 20 samples asked 40 times, of
// which the format's player plays 32: at 10240 Hz, 512 Hz for 1/16 s.
DigimixTune digimix(bool isSigned) {
    DigimixTune tune;
    tune.isSigned = isSigned;
    tune.bank = test::sineSamples(32, 14080, isSigned);
    const Bytes second = test::sineSamples(20, 5000, isSigned);
    tune.bank.insert(tune.bank.end(), second.begin(), second.end());
    tune.blocks = {
        {0, 14080, 1, 14080}, {14080, 5000, 2, 10000}, {0, 100, 0, 1000}, {0, 14080, 1, 28160}, {14080, 20, 40, 10240}};
    return tune;
}

// The sample rates of YM Digimix blocks are in hertz: a sine of n samples a period plays at rate / n.
TEST(AtariAudioDecoder, DigimixPlaysItsBlocksInOrderAtTheirRates) {
    const double seconds = 1 + 1 + 0.5 + 1.0 / 16;
    auto decoder = open(test::makeDigimix(digimix(true)));
    EXPECT_EQ(describe(decoder->info()), describe({.backend = "atariaudio",
                                                   .format = "YM Digimix",
                                                   .player = "",
                                                   .platform = "atarist",
                                                   .title = "Mix Tune",
                                                   .author = "Quaverlark",
                                                   .duration = seconds}));
    EXPECT_EQ(decoder->channels(), (std::vector<std::string>{"Voce A", "Voce B", "Voce C", "Campioni"}));
    const std::vector<float> out = renderFrames(*decoder, 4 * kRate);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(2 * seconds * kRate));
    const struct {
        double from, to, hz;
    } parts[] = {{0.05, 0.95, 14080.0 / 32},
                 {1.05, 1.95, 10000.0 / 20},
                 {2.05, 2.45, 28160.0 / 32},
                 {2.505, 2.56, 10240.0 / 20}};
    for (const auto& part : parts) {
        EXPECT_NEAR(test::cents(pitchBetween(out, part.from, part.to), part.hz), 0.0, 20.0) << part.from;
    }
    EXPECT_NEAR(test::peak(out), 100.0 / 128, 0.01);
    // Unsigned samples play the same.
    EXPECT_EQ(renderFrames(*open(test::makeDigimix(digimix(false))), 4 * kRate), out);

    test::expectSeeksMatchTheStraightRender([] { return open(test::makeDigimix(digimix(true))); }, kRate, seconds,
                                            {2.0, 0.3, 1.25, 2.5});
}

// Two voices: from the start a looped sine (440 Hz) on voice 1; at 1 s a sine of 0.2 s (500 Hz) on
// voice 2 that does not loop; at 1.5 s voice 1 stops. YM Tracker 2 plays the same at half the rates
// shifted up by one, and starts its looped sample with a stretch of silence outside the loop.
TrackerTune tracker(const std::string& magic, std::uint32_t interleaved, std::uint8_t volume = 63) {
    TrackerTune tune;
    tune.magic = magic;
    tune.voices = 2;
    const bool second = magic == "YMT2";
    tune.attributes = interleaved | (second ? 1u << 28 : 0);
    const std::uint16_t divide = second ? 2 : 1;
    Bytes looped = test::sineSamples(32, 320, false);
    if (second) {
        looped.insert(looped.begin(), 100, 128);
    }
    tune.samples = {{looped, 320}, {test::sineSamples(20, 2000, false), 0}};
    for (int frame = 0; frame < 100; ++frame) {
        TrackerLine first{frame == 0 ? std::uint8_t{0} : std::uint8_t{0xFF}, static_cast<std::uint8_t>(volume | 0x40),
                          static_cast<std::uint16_t>(frame < 75 ? 14080 / divide : 0)};
        TrackerLine other{frame == 50 ? std::uint8_t{1} : std::uint8_t{0xFF}, 63,
                          static_cast<std::uint16_t>(frame >= 50 ? 10000 / divide : 0)};
        tune.frames.push_back({first, other});
    }
    return tune;
}

TEST(AtariAudioDecoder, YmTrackerVoicesPlayTheirSamplesAtTheirRates) {
    for (const char* magic : {"YMT1", "YMT2"}) {
        for (std::uint32_t interleaved : {0u, 1u}) {
            auto decoder = open(test::makeTracker(tracker(magic, interleaved)));
            EXPECT_EQ(describe(decoder->info()), describe({.backend = "atariaudio",
                                                           .format = std::string("YM Tracker ") + magic[3],
                                                           .player = "",
                                                           .platform = "atarist",
                                                           .title = "Tracker Tune",
                                                           .author = "Quaverlark",
                                                           .duration = 2.0}));
            EXPECT_EQ(decoder->channels(), (std::vector<std::string>{"Voce A", "Voce B", "Voce C", "Campioni"}));
            const std::vector<float> out = renderFrames(*decoder, 4 * kRate);
            ASSERT_EQ(out.size(), 2u * 2 * kRate) << magic;
            EXPECT_NEAR(test::cents(pitchBetween(out, 0.1, 0.9), 440.0), 0.0, 20.0) << magic;
            EXPECT_NEAR(test::cents(pitchBetween(out, 1.02, 1.18), 440.0), 0.0, 20.0) << magic;
            EXPECT_GT(level(out, 500, kRate * 102 / 100, kRate * 118 / 100), 0.05) << magic;
            EXPECT_LT(level(out, 500, kRate * 13 / 10, kRate * 145 / 100), 0.001) << magic;
            EXPECT_GT(level(out, 440, kRate * 13 / 10, kRate * 145 / 100), 0.05) << magic;
            EXPECT_EQ(test::peak(std::vector<float>(out.begin() + 2 * kRate * 3 / 2 + 2, out.end())), 0.0) << magic;
            // Both voices at full volume would reach full scale.
            EXPECT_NEAR(test::peak(std::vector<float>(out.begin(), out.begin() + kRate)), 100.0 / 128 / 2, 0.01);
        }
        const auto quiet = renderFrames(*open(test::makeTracker(tracker(magic, 1, 21))), kRate);
        const auto loud = renderFrames(*open(test::makeTracker(tracker(magic, 1))), kRate);
        EXPECT_NEAR(level(quiet, 440) / level(loud, 440), 21.0 / 63, 0.01) << magic;
        test::expectSeeksMatchTheStraightRender([&] { return open(test::makeTracker(tracker(magic, 1))); }, kRate, 2.0,
                                                {1.1, 0.25, 1.75, 1.0});
    }
}

// The fourth channel carries all the samples; the chip's voices are listed but silent.
TEST(AtariAudioDecoder, CampioniMutesTheSamplesOfDigimixAndTracker) {
    const Bytes files[] = {test::makeDigimix(digimix(true)), test::makeTracker(tracker("YMT1", 1))};
    for (const Bytes& file : files) {
        auto decoder = open(file);
        for (std::int32_t voice = 0; voice < 3; ++voice) {
            decoder->setChannelMuted(voice, true);
        }
        const double heard = test::peak(renderFrames(*decoder, kRate / 2));
        EXPECT_GT(heard, 0.3);
        decoder->setChannelMuted(3, true);
        EXPECT_EQ(test::peak(renderFrames(*decoder, kRate / 4)), 0.0);
        decoder->seek(0.1);
        EXPECT_EQ(test::peak(renderFrames(*decoder, kRate / 4)), 0.0);
        decoder->setChannelMuted(3, false);
        EXPECT_GT(test::peak(renderFrames(*decoder, kRate / 4)), 0.3);
    }
    const Bytes plain = test::makeDigimix(digimix(true));
    auto packed = open(makeLha("mix.ym", plain));
    EXPECT_EQ(packed->info().format, "YM Digimix");
    EXPECT_EQ(renderFrames(*packed, kRate), renderFrames(*open(plain), kRate));
}

TEST(AtariAudioDecoder, DamagedDigimixAndTrackerFilesAreRefused) {
    DigimixTune outside = digimix(true);
    outside.blocks[1].length = 6000; // beyond the bank
    DigimixTune silentRate = digimix(true);
    silentRate.blocks[0].rate = 0;
    DigimixTune noBlocks = digimix(true);
    noBlocks.blocks.clear();
    Bytes shortBank = test::makeDigimix(digimix(true));
    shortBank.resize(shortBank.size() - 1);
    TrackerTune noVoices = tracker("YMT1", 1);
    noVoices.voices = 0;
    TrackerTune nineVoices = tracker("YMT2", 1);
    nineVoices.voices = 9;
    for (auto& frame : nineVoices.frames) {
        frame.resize(9);
    }
    Bytes cutLines = test::makeTracker(tracker("YMT2", 0));
    cutLines.resize(cutLines.size() - 1);
    const Bytes cases[] = {test::makeDigimix(outside),
                           test::makeDigimix(silentRate),
                           test::makeDigimix(noBlocks),
                           shortBank,
                           test::makeTracker(noVoices),
                           test::makeTracker(nineVoices),
                           cutLines};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(test::openFailure([&] { return open(cases[i]); }), "non è un file YM valido") << i;
    }
    TrackerTune stopped = tracker("YMT1", 1);
    stopped.rate = 0;
    EXPECT_EQ(test::openFailure([&] { return open(test::makeTracker(stopped)); }),
              "frequenza dei frame non valida: 0 Hz");
}

} // namespace
} // namespace qz
