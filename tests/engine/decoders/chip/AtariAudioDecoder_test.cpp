#include "decoders/chip/AtariAudioDecoder.h"

#include "YmFiles.h"
#include "support/Pitch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qz {
namespace {

using test::Bytes;
using test::makeLha;
using test::makeYm;
using test::renderFrames;
using test::sourceOf;
using test::toneFrame;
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
        {"a.ym", mix, 0},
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

} // namespace
} // namespace qz
