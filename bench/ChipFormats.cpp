// The formats played on our own chip cores, rendered at 48 kHz in 1024-frame blocks and reported as
// multiples of real time (seconds of audio made per second of CPU): the PSG core alone, a YM file
// with a digidrum and a SID voice running, an S98 log of three PSGs and one of a busy YM2608, an
// SNDH program keeping the emulated 68000 about as busy as a real ST's, and a sixteen-track MDX song.
#include "engine/decoders/chip/MdxFiles.h"
#include "engine/decoders/chip/S98Files.h"
#include "engine/decoders/chip/SndhFiles.h"
#include "engine/decoders/chip/YmFiles.h"
#include "engine/decoders/chip/ZxModules.h"

#include "chips/Psg.h"
#include "decoders/chip/AtariAudioDecoder.h"
#include "decoders/chip/MdxDecoder.h"
#include "decoders/chip/S98Decoder.h"
#include "decoders/chip/ZxtuneDecoder.h"

#include <benchmark/benchmark.h>

namespace {

constexpr std::int32_t kRate = 48000;
constexpr std::uint64_t kBlock = 1024;

void reportRealTime(benchmark::State& state) {
    state.counters["xRealTime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}

void PsgCore(benchmark::State& state) {
    qz::chips::Psg psg(qz::chips::Psg::Model::Ym2149, 2000000, kRate);
    const std::uint8_t regs[14] = {0x1C, 0x01, 0xBD, 0x00, 0x7E, 0x00, 0x08, 0x30, 0x0F, 0x0E, 0x10, 0x00, 0x02, 0x0E};
    for (int reg = 0; reg < 14; ++reg) {
        psg.write(reg, regs[reg]);
    }
    std::vector<float> block(2 * kBlock);
    for (auto _ : state) {
        psg.render(block.data(), kBlock);
        benchmark::DoNotOptimize(block.data());
    }
    reportRealTime(state);
}
BENCHMARK(PsgCore);

// Renders the decoder over and over from its start.
void play(benchmark::State& state, qz::DecoderFactory& factory, const char* name, const qz::test::Bytes& bytes) {
    const auto decoder = factory.open(qz::SourceFile{name, bytes, {}}, qz::OutputSpec{kRate});
    std::vector<float> block(2 * kBlock);
    for (auto _ : state) {
        if (decoder->render(block.data(), kBlock) == 0) {
            decoder->seek(0);
        }
        benchmark::DoNotOptimize(block.data());
    }
    reportRealTime(state);
}

void YmFile(benchmark::State& state) {
    qz::test::YmTune tune;
    tune.magic = "YM6!";
    tune.drums = {qz::test::Bytes(20000, 0)};
    for (std::size_t i = 0; i < tune.drums[0].size(); ++i) {
        tune.drums[0][i] = static_cast<std::uint8_t>(i % 16 < 8 ? 15 : 2);
    }
    tune.attributes = 5; // interleaved, 4-bit drums
    for (int i = 0; i < 3000; ++i) {
        qz::test::YmFrame f = qz::test::toneFrame(284, 189, 0);
        f[1] |= 0x10;   // SID voice on A
        f[6] |= 2 << 5; // predivider 10
        f[14] = 245;    // 1 kHz
        if (i % 50 == 0) {
            f[3] |= 0x70; // drum on C
            f[10] = 0;
            f[8] |= 4 << 5; // predivider 50
            f[15] = 5;      // 9.8 kHz
        }
        tune.frames.push_back(f);
    }
    qz::AtariAudioDecoderFactory factory;
    play(state, factory, "bench.ym", qz::test::makeYm(tune));
}
BENCHMARK(YmFile);

void S98Log(benchmark::State& state) {
    qz::test::S98Spec spec;
    spec.devices = {{1, 2000000}, {15, 1773400}, {4, 7987200}};
    for (int note = 0; note < 600; ++note) {
        for (int d = 0; d < 3; ++d) {
            spec.stream.tone(d, note % 3, 100 + static_cast<std::uint32_t>((note * 37 + d * 11) % 400), 0x38);
        }
        spec.stream.wait(100);
    }
    spec.stream.end();
    qz::S98DecoderFactory factory;
    play(state, factory, "bench.s98", qz::test::makeS98(spec));
}
BENCHMARK(S98Log);

// A YM2608 at full polyphony: six FM channels of four sounding operators each with the LFO's
// vibrato and tremolo, the three SSG voices and ADPCM-B looping over its memory, new notes every
// 100 ms.
void S98Opna(benchmark::State& state) {
    qz::test::S98Spec spec;
    spec.devices = {{4, 7987200}};
    qz::test::S98Stream& s = spec.stream;
    s.write(0, 0, 0x22, 0x0B);
    for (int c = 0; c < 6; ++c) {
        s.opnSine(0, c, 600, 4);
        const int port = c / 3;
        const int slot = c % 3;
        for (int offset : {0, 4, 8}) {
            s.write(0, port, 0x40 + offset + slot, 20); // every operator heard or modulating
            s.write(0, port, 0x60 + offset + slot, 0x85);
        }
        s.write(0, port, 0xB0 + slot, 0x3C); // algorithm 4, feedback 7
        s.write(0, port, 0xB4 + slot, 0xF7);
    }
    for (int voice = 0; voice < 3; ++voice) {
        s.tone(0, voice, 200 + 50 * static_cast<std::uint32_t>(voice), 0x38);
    }
    const std::pair<int, int> adpcm[] = {{0x01, 0xC0}, {0x02, 0},    {0x03, 0},    {0x04, 0xFF}, {0x05, 0x1F},
                                         {0x09, 0x00}, {0x0A, 0x80}, {0x0B, 0xFF}, {0x00, 0xB0}};
    for (const auto& [reg, value] : adpcm) {
        s.write(0, 1, reg, value);
    }
    for (int note = 0; note < 300; ++note) {
        for (int c = 0; c < 6; ++c) {
            s.opnPitch(0, c, 500 + static_cast<std::uint32_t>((note * 37 + c * 101) % 600), 3 + c % 3);
            s.write(0, 0, 0x28, 0xF0 | (c / 3) << 2 | c % 3);
        }
        s.wait(100);
    }
    s.end();
    qz::S98DecoderFactory factory;
    play(state, factory, "opna.s98", qz::test::makeS98(spec));
}
BENCHMARK(S98Opna);

// 200 replay calls a second of about 4000 instructions each (register writes in a loop), a timer D
// interrupt 4995 times a second switching voice B's volume, and the DMA sound looping a sample:
// some 900,000 instructions a second, near all a 68000 at 8 MHz can run.
void SndhReplay(benchmark::State& state) {
    const qz::test::SndhSource source{
        " .asciz \"TC200\"\n",
        " move.l #0x07003800,0xffff8800\n"
        " pea sid(%pc)\n move.w #123,-(%sp)\n move.w #1,-(%sp)\n move.w #3,-(%sp)\n move.w #31,-(%sp)\n"
        " trap #14\n lea 12(%sp),%sp\n"
        " move.l #0xffff8900,%a0\n lea sample(%pc),%a1\n move.l %a1,%d1\n"
        " move.b %d1,7(%a0)\n lsr.l #8,%d1\n move.b %d1,5(%a0)\n lsr.l #8,%d1\n move.b %d1,3(%a0)\n"
        " lea sampleEnd(%pc),%a1\n move.l %a1,%d1\n"
        " move.b %d1,0x13(%a0)\n lsr.l #8,%d1\n move.b %d1,0x11(%a0)\n lsr.l #8,%d1\n move.b %d1,0xf(%a0)\n"
        " move.b #0x82,0x21(%a0)\n move.b #3,1(%a0)",
        " move.l #0xffff8800,%a0\n move.w #999,%d1\n moveq #0,%d2\n"
        "1: move.b #0,(%a0)\n move.b %d2,2(%a0)\n addq.b #1,%d2\n dbf %d1,1b",
        "sid: movem.l %d0/%a0,-(%sp)\n lea state(%pc),%a0\n eori.b #15,(%a0)\n move.b (%a0),%d0\n"
        " move.l #0xffff8800,%a0\n move.b #9,(%a0)\n move.b %d0,2(%a0)\n movem.l (%sp)+,%d0/%a0\n"
        " bclr #4,0xfffffa11\n rte\n"
        "state: .byte 0\n .even\nsample: .fill 64,1,50\n .fill 64,1,-50\nsampleEnd:\n",
    };
    qz::AtariAudioDecoderFactory factory;
    play(state, factory, "bench.sndh", qz::test::makeSndh(source));
}
BENCHMARK(SndhReplay);

// A TurboSound pair: six voices on two chips, a new note on each every row, with an envelope and
// a noisy sample running.
void TurboSound(benchmark::State& state) {
    const auto module = [](int base) {
        qz::test::Pt3Spec spec;
        for (int p = 0; p < 4; ++p) {
            std::vector<qz::test::Bytes> channels(3);
            for (int c = 0; c < 3; ++c) {
                for (int row = 0; row < 64; ++row) {
                    const int note = base + (row * 7 + c * 5 + p * 3) % 36;
                    channels[static_cast<std::size_t>(c)].insert(channels[static_cast<std::size_t>(c)].end(),
                                                                 {static_cast<std::uint8_t>(0xD1 + row % 2),
                                                                  static_cast<std::uint8_t>(0x40 + row % 2),
                                                                  static_cast<std::uint8_t>(0x50 + note)});
                }
            }
            channels[0].insert(channels[0].begin(), {0x1E, 0x00, 0x40, 0x02}); // envelope, sample 1
            channels[0].push_back(0);
            spec.patterns.push_back(channels);
            spec.order.push_back(p);
        }
        spec.samples = {qz::test::pt3ToneSample(), {0, 2, 0x02, 0x0F, 0x10, 0x00, 0x04, 0x0C, 0xF0, 0xFF}};
        spec.ornaments = {{0, 1, 0}, {0, 3, 0, 4, 7}};
        return qz::test::makePt3(spec);
    };
    qz::ZxtuneDecoderFactory factory;
    play(state, factory, "bench.ts", qz::test::makeTurboSound(module(24), module(36)));
}
BENCHMARK(TurboSound);

} // namespace

// A PCM8 song with every track busy: eight FM voices whose four operators all sound, with the
// software vibrato and the chip's LFO, new notes every eight ticks; eight ADPCM voices at 15.6 kHz
// restarting every 24 ticks.
void MdxSixteenTracks(benchmark::State& state) {
    qz::test::TempDir dir;
    std::vector<qz::test::Bytes> samples;
    for (int i = 0; i < 8; ++i) {
        samples.push_back(qz::test::adpcmSine(300.0 + 100 * i, 15625, 0.5));
    }
    qz::test::writeBytes(dir.path() / "bank.pdx", qz::test::makePdx(samples));
    qz::test::MdxSpec spec;
    spec.pdx = "bank";
    spec.tracks.resize(16);
    auto voice = qz::test::sineVoice(1);
    voice[1] = 7 | 7 << 3; // every operator a carrier, feedback 7
    for (int op = 0; op < 4; ++op) {
        voice[7 + op] = 8;
    }
    spec.voices = {voice};
    for (int t = 0; t < 8; ++t) {
        qz::test::MdxTrack& track = spec.tracks[static_cast<std::size_t>(t)];
        track.voice(1).pitchLfo(2, 6, 2000).put({0xEA, 0x02, 0xC0, 0x20, 0x10, 0x22});
        track.loopPoint();
        for (int n = 0; n < 12; ++n) {
            track.note(30 + 3 * t + n, 8);
        }
        track.end();
    }
    for (int t = 8; t < 16; ++t) {
        qz::test::MdxTrack& track = spec.tracks[static_cast<std::size_t>(t)];
        track.loopPoint().volume(15).note(t - 8, 24).end();
    }
    qz::MdxDecoderFactory factory;
    play(state, factory, (dir.path() / "song.mdx").c_str(), qz::test::makeMdx(spec));
}
BENCHMARK(MdxSixteenTracks);

BENCHMARK_MAIN();
