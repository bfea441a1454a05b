#include "decoders/rip/VgmstreamDecoder.h"

#include "GameStreamFixtures.h"
#include "core/BuiltinDecoders.h"
#include "decoders/rip/FfmpegDecoder.h"
#include "engine/decoders/chip/ChipTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace qz {
namespace {

using test::FfmpegFiles;
using test::renderFrames;
using test::sourceOf;
using namespace test::game;

// One second of a rising tone from FFmpeg's expression source, stereo, then the arguments.
const std::filesystem::path& muxed(const std::string& name, int rate, std::vector<std::string> args,
                                   double seconds = 1.0) {
    std::vector<std::string> all = {"-f", "lavfi", "-i",
                                    "aevalsrc=exprs=0.4*sin(2*PI*(200+150*t)*t)|0.4*sin(2*PI*(290+150*t)*t):s=" +
                                        std::to_string(rate) + ":d=" + std::to_string(seconds)};
    all.insert(all.end(), args.begin(), args.end());
    return FfmpegFiles::instance().make(name, all);
}

Bytes muxedBytes(const std::string& name, int rate, const std::vector<std::string>& args, double seconds = 1.0) {
    return test::readBytes(muxed(name, rate, args, seconds));
}

Bytes svag() {
    Bytes out(0x800, 0);
    put(out, 0, "Svag");
    le32(out, 4, 896 * 16);
    le32(out, 8, 25088);
    le32(out, 12, 1);
    le32(out, 16, 0x800);
    return joined(out, psxFrames(896));
}

Bytes vag() {
    Bytes out(0x30, 0);
    put(out, 0, "VAGp");
    be32(out, 4, 0x20);
    be32(out, 12, 896 * 16);
    be32(out, 16, 25088);
    return joined(out, psxFrames(896));
}

Bytes vpk() {
    Bytes out(0x800, 0);
    put(out, 0, " KPV");
    le32(out, 4, 896 * 16);
    le32(out, 8, 0x800);
    le32(out, 12, 0x10);
    le32(out, 16, 25088);
    le32(out, 20, 1);
    return joined(out, psxFrames(896));
}

Bytes xvag() {
    Bytes out(0x100, 0);
    put(out, 0, "XVAG");
    le32(out, 4, 0x100);
    put(out, 0x20, "fmat");
    le32(out, 0x24, 0x1C);
    le32(out, 0x28, 1);
    le32(out, 0x30, 896 * 28);
    le32(out, 0x3C, 25088);
    return joined(out, psxFrames(896));
}

Bytes ads() {
    Bytes out(0x28, 0);
    put(out, 0, "SShd");
    le32(out, 4, 0x18);
    le32(out, 8, 1); // 16-bit PCM, in runs per channel
    le32(out, 12, 24000);
    le32(out, 16, 2);
    le32(out, 20, 0x800);
    put(out, 0x20, "SSbd");
    le32(out, 0x24, 24000 * 4);
    return joined(out, pcm16(24000, 2, 24000, false, 0x800));
}

Bytes msf(std::uint32_t rate = 24000) {
    Bytes out(0x40, 0);
    put(out, 0, "MSF");
    out[3] = 0x43;
    be32(out, 8, 2);
    be32(out, 12, 24000 * 4);
    be32(out, 16, rate);
    return joined(out, pcm16(24000, 2, 24000, true));
}

// FMOD's bank of version 3 with one sample of 16-bit PCM.
Bytes fsb() {
    Bytes out(0x68, 0);
    put(out, 0, "FSB3");
    le32(out, 4, 1);
    le32(out, 8, 0x50); // the data follows the headers, 0x18 bytes more
    le32(out, 12, 24000 * 4);
    le32(out, 56, 24000);
    le32(out, 72, 0x100);
    le32(out, 76, 24000);
    put16(out, 86, 2, false);
    return joined(out, pcm16(24000, 2, 24000, false));
}

Bytes xwma() {
    Bytes bytes = muxedBytes("wma.wav", 22050, {"-c:a", "wmav2", "-b:a", "64k", "-f", "wav"});
    put(bytes, 8, "XWMA");
    return bytes;
}

// ADX as FFmpeg writes it, under a larger version 3 header that holds a loop.
Bytes loopingAdx(std::uint32_t loopStart, std::uint32_t loopEnd) {
    const Bytes plain = muxedBytes("long.adx", 32000, {"-f", "adx"}, 3.0);
    const std::size_t plainData = (plain[2] << 8 | plain[3]) + 4;
    Bytes out(0x40, 0);
    std::copy_n(plain.begin(), 0x12, out.begin());
    put16(out, 2, 0x3C, true);
    out[0x12] = 3;
    be32(out, 0x18, 1);
    be32(out, 0x1C, loopStart);
    be32(out, 0x24, loopEnd);
    put(out, 0x3A, "(c)CRI");
    out.insert(out.end(), plain.begin() + static_cast<std::ptrdiff_t>(plainData), plain.end());
    return out;
}

const std::filesystem::path& loopingAst() {
    return muxed("loop.ast", 32000, {"-loopstart", "1000", "-loopend", "2500", "-f", "ast"}, 3.0);
}

struct Game {
    const char* file;
    std::function<Bytes()> make;
    const char* format; // FFmpeg's name of the container
    const char* platform;
    int rate;
    double seconds;
};

void PrintTo(const Game& game, std::ostream* out) {
    *out << game.file;
}

const Game kGames[] = {
    {"tone.adx",
     [] {
         return muxedBytes("tone.adx", 22050, {"-f", "adx"});
     },
     "CRI ADX", "audio", 22050, 1.0},
    {"tone.ast",
     [] {
         return muxedBytes("tone.ast", 22050, {"-f", "ast"});
     },
     "AST (Audio Stream)", "audio", 22050, 1.0},
    {"tone.apm",
     [] {
         return muxedBytes("tone.apm", 22050, {"-f", "apm"});
     },
     "Ubisoft Rayman 2 APM", "audio", 22050, 1.0},
    {"tone.vag",
     [] {
         return muxedBytes("tone.vag", 22050, {"-f", "kvag"});
     },
     "Simon & Schuster Interactive VAG", "audio", 22050, 1.0},
    {"tone.asf",
     [] {
         return muxedBytes("tone.asf", 22050, {"-f", "argo_asf"});
     },
     "Argonaut Games ASF", "audio", 22050, 1.0},
    {"tone.aud",
     [] {
         return muxedBytes("tone.aud", 22050, {"-f", "wsaud"});
     },
     "Westwood Studios audio", "audio", 22050, 1.0},
    {"tone.tun",
     [] {
         return muxedBytes("tone.tun", 22050, {"-f", "alp"});
     },
     "LEGO Racers ALP", "audio", 22050, 1.0},
    {"tone.xwma", xwma, "Microsoft xWMA", "audio", 22050, 1.0},
    {"tone.genh", [] { return genh(32768, 32768, std::nullopt); }, "GENeric Header", "audio", 32768, 1.0},
    {"square.brstm", [] { return nintendoStream(Nintendo::Brstm, 28672, 28672, std::nullopt); },
     "BRSTM (Binary Revolution Stream)", "audio", 28672, 1.0},
    {"square.bfstm", [] { return nintendoStream(Nintendo::Bfstm, 43008, 43008, std::nullopt); },
     "BFSTM (Binary Cafe Stream)", "audio", 43008, 1.0},
    {"square.bcstm", [] { return nintendoStream(Nintendo::Bcstm, 28672, 28672, std::nullopt); },
     "BFSTM (Binary Cafe Stream)", "audio", 28672, 1.0},
    {"noise.hca", [] { return hca(47, 48000, std::nullopt); }, "CRI HCA", "audio", 48000, 47 * 1024 / 48000.0},
    {"tone.ads", ads, "Sony PS2 ADS", "playstation", 24000, 1.0},
    {"square.svag", svag, "Konami PS2 SVAG", "playstation", 25088, 1.0},
    {"square.vag", vag, "Sony PS2 VAG", "playstation", 25088, 1.0},
    {"square.vpk", vpk, "Sony PS2 VPK", "playstation", 25088, 1.0},
    {"square.xvag", xvag, "Sony PS3 XVAG", "playstation", 25088, 1.0},
    {"tone.msf", [] { return msf(); }, "Sony PS3 MSF", "audio", 24000, 1.0},
    {"tone.fsb", fsb, "FMOD Sample Bank", "audio", 24000, 1.0},
};

std::string testName(const char* file) {
    std::string name = file;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

std::string openError(const SourceFile& source) {
    try {
        VgmstreamDecoderFactory().open(source, OutputSpec{48000});
    } catch (const DecoderError& error) {
        return error.what();
    }
    return "opened";
}

class GameStreams : public testing::TestWithParam<Game> {};

TEST_P(GameStreams, RecognisedPlayedWithSoundAndDescribed) {
    const Game& game = GetParam();
    const SourceFile source = sourceOf(game.file, game.make());
    EXPECT_EQ(VgmstreamDecoderFactory().probe(source), 40);

    auto decoder = VgmstreamDecoderFactory().open(source, OutputSpec{48000});
    const TrackInfo& info = decoder->info();
    EXPECT_EQ(info.backend, "vgmstream");
    EXPECT_EQ(info.format, game.format);
    EXPECT_EQ(info.platform, game.platform);
    EXPECT_TRUE(info.player.ends_with(" (FFmpeg), " + std::to_string(game.rate) + " Hz")) << info.player;
    EXPECT_EQ(info.title, std::filesystem::path(game.file).stem().string());
    EXPECT_EQ(info.subsongCount, 1);
    EXPECT_EQ(info.currentSubsong, 0);
    ASSERT_TRUE(info.duration.has_value());
    EXPECT_NEAR(*info.duration, game.seconds, 0.05);
    EXPECT_TRUE(decoder->canSeek());

    const std::vector<float> samples = renderFrames(*decoder, 480000);
    EXPECT_NEAR(static_cast<double>(samples.size() / 2) / 48000, game.seconds, 0.05);
    EXPECT_GT(test::peak(samples), 0.05);
    std::vector<float> after(2048);
    EXPECT_EQ(decoder->render(after.data(), 1024), 0u);
}

INSTANTIATE_TEST_SUITE_P(Containers, GameStreams, testing::ValuesIn(kGames),
                         [](const testing::TestParamInfo<Game>& param) { return testName(param.param.file); });

// How far frames [to, to + frames) of the output stray from frames [from, from + frames) faded out
// linearly over `fade` frames from `fadeStart` on.
double largestDifference(const std::vector<float>& samples, std::size_t from, std::size_t to, std::size_t frames,
                         std::size_t fadeStart, std::size_t fade) {
    double largest = 0;
    for (std::size_t i = 0; i < 2 * frames; ++i) {
        const std::size_t frame = to + i / 2;
        const double gain = frame < fadeStart ? 1.0 : 1.0 - static_cast<double>(frame - fadeStart) / fade;
        largest = std::max(largest, std::fabs(samples[2 * to + i] - gain * samples[2 * from + i]));
    }
    return largest;
}

// Loop from 1 s to 2.5 s of a 3 s stream at 32 kHz: the intro and the loop, the loop again, then
// ten seconds of the loop fading out; the last half second of the stream is never heard.
void expectTwoLoopsAndAFade(const SourceFile& source, double tolerance) {
    constexpr std::size_t loopStart = 32000;
    constexpr std::size_t loopEnd = 80000;
    constexpr std::size_t length = loopEnd - loopStart;
    constexpr std::size_t fade = 320000;
    auto decoder = VgmstreamDecoderFactory().open(source, OutputSpec{32000});
    ASSERT_TRUE(decoder->info().duration.has_value());
    EXPECT_DOUBLE_EQ(*decoder->info().duration, (loopEnd + length + fade) / 32000.0);

    const std::vector<float> samples = renderFrames(*decoder, 100000000, 4096);
    ASSERT_EQ(samples.size() / 2, loopEnd + length + fade);
    EXPECT_GT(test::peak(samples), 0.1);
    // The fade goes on looping.
    const std::size_t fadeStart = loopEnd + length;
    for (std::size_t round = 1; round < 8; ++round) {
        EXPECT_LE(largestDifference(samples, loopStart, loopEnd + (round - 1) * length, length, fadeStart, fade),
                  tolerance + 1e-6)
            << "time round " << round + 1;
    }
    const std::vector<float> end(samples.end() - 200, samples.end());
    EXPECT_LT(test::peak(end), 0.01);
    EXPECT_DOUBLE_EQ(decoder->position(), *decoder->info().duration);
    std::vector<float> after(2048);
    EXPECT_EQ(decoder->render(after.data(), 1024), 0u);

    // A seek into the second time round lands where continuous playback was.
    for (double target : {3.0, 0.5, 6.25, 13.9}) {
        decoder->seek(target);
        EXPECT_DOUBLE_EQ(decoder->position(), target);
        const std::vector<float> seeked = renderFrames(*decoder, 3000);
        const std::size_t at = static_cast<std::size_t>(target * 32000);
        double largest = 0;
        for (std::size_t i = 0; i < seeked.size(); ++i) {
            largest = std::max(largest, static_cast<double>(std::fabs(seeked[i] - samples[2 * at + i])));
        }
        EXPECT_LE(largest, tolerance) << target;
    }
}

TEST(VgmstreamDecoder, LoopingAstPlaysTheLoopTwiceThenFadesOut) {
    // FFmpeg's own muxer writes the loop points; 16-bit PCM repeats exactly.
    expectTwoLoopsAndAFade(sourceOf(loopingAst()), 0.0);
}

TEST(VgmstreamDecoder, LoopingAdxPlaysTheLoopTwiceThenFadesOut) {
    // ADPCM carries state from frame to frame, which going back to the loop start sets up again.
    expectTwoLoopsAndAFade(sourceOf("loop.adx", loopingAdx(32000, 80000)), 2e-3);
}

TEST(VgmstreamDecoder, LoopsOfTheOtherHeadersAreRead) {
    struct Case {
        const char* file;
        Bytes bytes;
        int rate;
        double seconds; // loop start + twice the loop + the fade
    };
    const Case cases[] = {
        {"loop.genh", genh(32768, 32768, 16384), 32768, (16384 + 2 * 16384) / 32768.0 + 10},
        {"loop.brstm", nintendoStream(Nintendo::Brstm, 28672, 28672, 7000), 28672, (7000 + 2 * 21672) / 28672.0 + 10},
        {"loop.bfstm", nintendoStream(Nintendo::Bfstm, 43008, 43008, 20000), 43008, (20000 + 2 * 23008) / 43008.0 + 10},
        {"loop.bcstm", nintendoStream(Nintendo::Bcstm, 28672, 28672, 0), 28672, 2.0 + 10},
        // Blocks 4 to 19 of 1024 samples.
        {"loop.hca", hca(30, 48000, std::pair{4u, 19u}), 48000, (4096 + 2 * 16384) / 48000.0 + 10},
    };
    for (const Case& entry : cases) {
        auto decoder = VgmstreamDecoderFactory().open(sourceOf(entry.file, entry.bytes), OutputSpec{entry.rate});
        ASSERT_TRUE(decoder->info().duration.has_value()) << entry.file;
        EXPECT_DOUBLE_EQ(*decoder->info().duration, entry.seconds) << entry.file;
        const std::size_t frames = renderFrames(*decoder, 100000000, 4096).size() / 2;
        EXPECT_EQ(frames, static_cast<std::size_t>(std::llround(entry.seconds * entry.rate))) << entry.file;
    }
}

TEST(VgmstreamDecoder, EveryAudioStreamIsASubsong) {
    struct Case {
        const char* file;
        Bytes bytes;
        std::optional<double> first;
        std::optional<double> second;
    };
    const Case cases[] = {
        // FFmpeg's SCD demuxer guesses the lengths from the file's size; a guess is not shown.
        {"two.scd", scd({12000, 12000}, 24000), std::nullopt, std::nullopt},
        {"two.22c", ppBank({11025, 22050}), 1.0, 2.0}, // two samples a byte at 22050 Hz
    };
    for (const Case& entry : cases) {
        const SourceFile source = sourceOf(entry.file, entry.bytes);
        EXPECT_EQ(VgmstreamDecoderFactory().probe(source), 40) << entry.file;
        auto decoder = VgmstreamDecoderFactory().open(source, OutputSpec{48000});
        EXPECT_EQ(decoder->info().subsongCount, 2) << entry.file;
        EXPECT_EQ(decoder->info().currentSubsong, 0);
        EXPECT_EQ(decoder->info().duration, entry.first) << entry.file;
        const std::vector<float> first = renderFrames(*decoder, 480000);
        EXPECT_NEAR(first.size() / 2 / 48000.0, entry.first.value_or(0.5), 0.01) << entry.file;
        EXPECT_GT(test::peak(first), 0.05);

        decoder->selectSubsong(1);
        EXPECT_EQ(decoder->info().currentSubsong, 1);
        EXPECT_DOUBLE_EQ(decoder->position(), 0.0);
        EXPECT_EQ(decoder->info().duration, entry.second) << entry.file;
        const std::vector<float> second = renderFrames(*decoder, 480000);
        EXPECT_NEAR(second.size() / 2 / 48000.0, entry.second.value_or(0.5), 0.01) << entry.file;
        EXPECT_GT(test::peak(second), 0.05);
        EXPECT_NE(std::vector<float>(second.begin(), second.begin() + 1000),
                  std::vector<float>(first.begin(), first.begin() + 1000));

        decoder->selectSubsong(0);
        EXPECT_EQ(renderFrames(*decoder, 480000), first) << entry.file;
        try {
            decoder->selectSubsong(2);
            FAIL() << "a third subsong was accepted";
        } catch (const DecoderError& error) {
            EXPECT_STREQ(error.what(), "sottobrano 3 non valido");
        }
    }
}

TEST(VgmstreamDecoder, SubsongThatCannotBeDecodedFailsAndEndsTheTrack) {
    // The bank's second track is empty.
    auto decoder = VgmstreamDecoderFactory().open(sourceOf("empty.22c", ppBank({11025, 0})), OutputSpec{48000});
    EXPECT_EQ(decoder->info().subsongCount, 2);
    const std::vector<float> first = renderFrames(*decoder, 480000);
    ASSERT_FALSE(first.empty());
    try {
        decoder->selectSubsong(1);
        FAIL() << "a stream that does not decode was selected";
    } catch (const DecoderError& error) {
        EXPECT_STREQ(error.what(), "FFmpeg non decodifica il file");
    }
    EXPECT_TRUE(renderFrames(*decoder, 1000).empty());
    decoder->seek(0.1);
    EXPECT_TRUE(renderFrames(*decoder, 1000).empty());
    decoder->selectSubsong(0);
    EXPECT_EQ(renderFrames(*decoder, 480000), first);
}

TEST(VgmstreamDecoder, OneSubsongRestartsFromTheStart) {
    auto decoder = VgmstreamDecoderFactory().open(sourceOf(loopingAst()), OutputSpec{48000});
    const std::vector<float> start = renderFrames(*decoder, 5000);
    renderFrames(*decoder, 100000);
    decoder->selectSubsong(0);
    EXPECT_DOUBLE_EQ(decoder->position(), 0.0);
    EXPECT_EQ(renderFrames(*decoder, 5000), start);
}

TEST(VgmstreamDecoder, MonoReachesBothSidesAlike) {
    auto decoder = VgmstreamDecoderFactory().open(sourceOf("mono.svag", svag()), OutputSpec{25088});
    const std::vector<float> samples = renderFrames(*decoder, 480000);
    ASSERT_EQ(samples.size() / 2, 896u * 28);
    for (std::size_t i = 0; i < samples.size(); i += 2) {
        ASSERT_EQ(samples[i], samples[i + 1]) << i;
    }
    EXPECT_GT(test::peak(samples), 0.2);
}

TEST(VgmstreamDecoder, SeeksStayWithinTheTrack) {
    auto decoder =
        VgmstreamDecoderFactory().open(sourceOf("tone.genh", genh(32768, 32768, std::nullopt)), OutputSpec{48000});
    decoder->seek(-3.0);
    EXPECT_DOUBLE_EQ(decoder->position(), 0.0);
    decoder->seek(5.0);
    EXPECT_DOUBLE_EQ(decoder->position(), 1.0);
    EXPECT_TRUE(renderFrames(*decoder, 48000).empty());
    decoder->seek(0.5);
    EXPECT_NEAR(renderFrames(*decoder, 480000).size() / 2, 24000.0, 2.0);
}

Bytes withByte(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

TEST(VgmstreamDecoder, DamagedHeadersGiveAClearErrorAtOnce) {
    struct Case {
        const char* what;
        const char* file;
        Bytes bytes;
        const char* message;
    };
    Bytes pastTheData = test::readBytes(loopingAst());
    be32(pastTheData, 0x1C, 96000 + 1000);
    Bytes loopBackwards = nintendoStream(Nintendo::Bfstm, 43008, 43008, 0);
    be32(loopBackwards, 0x48 + 0x20 + 8, 43008);
    Bytes hugeRate = hca(10, 48000, std::nullopt);
    hugeRate[13] = hugeRate[14] = hugeRate[15] = 0xFF;
    const Bytes adx = muxedBytes("tone.adx", 22050, {"-f", "adx"});
    const Case cases[] = {
        {"loop end past the data", "bad.ast", pastTheData, "il loop finisce oltre i dati del flusso"},
        {"loop starting at its end", "bad.bfstm", loopBackwards, "punti di loop non validi"},
        {"no channels", "bad.brstm", withByte(nintendoStream(Nintendo::Brstm, 28672, 28672, std::nullopt), 0x68 + 2, 0),
         "flusso senza frequenza o canali"},
        {"absurd rate", "bad.hca", hugeRate, "frequenza di campionamento non valida: 16777215 Hz"},
        {"absurd rate FFmpeg reads", "bad.msf", msf(10000000), "frequenza di campionamento non valida: 10000000 Hz"},
        {"data cut short", "bad.adx", cut(adx, adx.size() / 2), "dati del flusso troncati"},
        {"header cut short", "bad.hca", cut(hca(10, 48000, std::nullopt), 30), "intestazione del flusso troncata"},
        {"encrypted", "bad.hca", hca(10, 48000, std::nullopt, 56), "flusso cifrato, non riproducibile"},
        {"no data at all", "bad.vag", cut(muxedBytes("tone.vag", 22050, {"-f", "kvag"}), 14),
         "FFmpeg non decodifica il file"},
    };
    for (const Case& entry : cases) {
        const SourceFile source = sourceOf(entry.file, entry.bytes);
        EXPECT_EQ(VgmstreamDecoderFactory().probe(source), 40) << entry.what;
        EXPECT_EQ(openError(source), entry.message) << entry.what;
    }
}

TEST(VgmstreamDecoder, ProbeNeedsAKnownExtensionAndTheContainersOwnBytes) {
    const Bytes adx = muxedBytes("tone.adx", 22050, {"-f", "adx"});
    VgmstreamDecoderFactory factory;
    EXPECT_EQ(factory.probe(sourceOf("SONG.ADX", adx)), 40);
    EXPECT_EQ(factory.probe(sourceOf("song.bin", adx)), 0);
    EXPECT_EQ(factory.probe(sourceOf("song", adx)), 0);
    EXPECT_EQ(factory.probe(sourceOf("noise.adx", Bytes(5000, 0x80))), 0);
    EXPECT_EQ(factory.probe(sourceOf("empty.hca", Bytes{})), 0);
    EXPECT_EQ(openError(sourceOf("song.bin", adx)), "vgmstream non riconosce il file");

    // Two containers share ".vag"; their first bytes tell them apart.
    const auto formatOf = [](const char* file, const Bytes& bytes) {
        return VgmstreamDecoderFactory().open(sourceOf(file, bytes), OutputSpec{48000})->info().format;
    };
    EXPECT_EQ(formatOf("a.vag", vag()), "Sony PS2 VAG");
    EXPECT_EQ(formatOf("b.vag", muxedBytes("tone.vag", 22050, {"-f", "kvag"})), "Simon & Schuster Interactive VAG");
}

TEST(VgmstreamDecoder, RegisteredJustBeforeTheFfmpegBackend) {
    DecoderRegistry registry;
    registerBuiltinDecoders(registry);
    std::vector<std::string_view> names;
    for (const auto& factory : registry.factories()) {
        names.push_back(factory->name());
    }
    const auto at = std::find(names.begin(), names.end(), "vgmstream");
    ASSERT_NE(at, names.end());
    ASSERT_NE(at + 1, names.end());
    EXPECT_EQ(*(at + 1), "ffmpeg");
    EXPECT_LT(std::find(names.begin(), names.end(), "sid"), at);
}

// The FFmpeg backend takes ordinary audio by the name of FFmpeg's demuxer, from a list without a
// single game container; this backend takes game containers by their own signatures, for none of
// which FFmpeg's probe names a demuxer on that list. So a file is only ever claimed by one of them.
TEST(VgmstreamDecoder, NeverClaimsWhatTheFfmpegBackendClaims) {
    DecoderRegistry registry;
    registerBuiltinDecoders(registry);
    const auto claimants = [&](const SourceFile& source) {
        std::vector<std::string_view> names;
        for (const auto& [factory, score] : registry.probe(source)) {
            names.push_back(factory->name());
        }
        return names;
    };
    struct Route {
        SourceFile source;
        const char* winner;
        const char* why;
    };
    FfmpegFiles& files = FfmpegFiles::instance();
    std::vector<Route> routes;
    for (const Game& game : kGames) {
        routes.push_back({sourceOf(game.file, game.make()), "vgmstream", "a game container, known by its signature"});
    }
    routes.push_back({sourceOf("two.scd", scd({1000, 2000}, 24000)), "vgmstream", "a game bank of two streams"});
    routes.push_back({sourceOf(files.second("tone.m4a", {"-c:a", "aac"})), "ffmpeg", "MP4 is on FFmpeg's list"});
    routes.push_back({sourceOf(files.second("tone.wv", {"-c:a", "wavpack"})), "ffmpeg", "WavPack is on FFmpeg's list"});
    routes.push_back(
        {sourceOf(files.second("tone.ogg", {"-c:a", "libvorbis"})), "miniaudio", "Ogg Vorbis: libsndfile comes first"});
    // An ASF of Windows Media next to an Argonaut ASF: same extension, different first bytes.
    routes.push_back({sourceOf(files.second("wma.asf", {"-c:a", "wmav2"})), "ffmpeg", "Windows Media ASF"});
    for (const Route& route : routes) {
        const std::vector<std::string_view> names = claimants(route.source);
        ASSERT_FALSE(names.empty()) << route.source.path;
        EXPECT_EQ(names.front(), route.winner) << route.source.path << ": " << route.why;
        const bool both = std::find(names.begin(), names.end(), "vgmstream") != names.end() &&
                          std::find(names.begin(), names.end(), "ffmpeg") != names.end();
        EXPECT_FALSE(both) << route.source.path;
        EXPECT_EQ(registry.open(route.source, OutputSpec{})->info().backend, route.winner) << route.source.path;
    }
}

} // namespace
} // namespace qz
