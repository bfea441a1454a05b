#include "decoders/rip/FfmpegDecoder.h"

#include "FfmpegFixtures.h"
#include "core/BuiltinDecoders.h"
#include "engine/decoders/chip/ChipTestSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace qz {
namespace {

using test::FfmpegFiles;
using test::kOneSecond;
using test::renderFrames;
using test::sourceOf;
using test::stereoRecording;

using Bytes = std::vector<std::uint8_t>;

std::unique_ptr<Decoder> openFile(const std::filesystem::path& path) {
    return FfmpegDecoderFactory().open(sourceOf(path), OutputSpec{48000});
}

std::string openError(const SourceFile& source) {
    try {
        FfmpegDecoderFactory().open(source, OutputSpec{48000});
    } catch (const DecoderError& error) {
        return error.what();
    }
    return "opened";
}

double largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double largest = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        largest = std::max(largest, static_cast<double>(std::fabs(a[i] - b[i])));
    }
    return largest;
}

// Frames from `frame` on.
std::vector<float> from(const std::vector<float>& samples, std::size_t frame) {
    return {samples.begin() + static_cast<std::ptrdiff_t>(std::min(frame * 2, samples.size())), samples.end()};
}

struct Encoding {
    const char* file;
    std::vector<std::string> args;
    const char* format;
    bool lossless; // decodes to exactly the 48000 frames encoded
};

const Encoding kEncodings[] = {
    {"aac.m4a", {"-c:a", "aac"}, "AAC (M4A)", false},
    {"alac.m4b", {"-c:a", "alac"}, "ALAC (M4A)", true},
    {"opus.webm", {"-c:a", "libopus"}, "Opus (WebM)", false},
    {"opus.mka", {"-c:a", "libopus"}, "Opus (Matroska)", false},
    {"vorbis.ogg", {"-c:a", "libvorbis"}, "Vorbis (Ogg)", false},
    {"flac.oga", {"-c:a", "flac"}, "FLAC (Ogg)", true},
    {"wavpack.wv", {"-c:a", "wavpack"}, "WavPack", true},
    {"tta.tta", {"-c:a", "tta"}, "TTA", true},
    {"pcm.aif", {"-c:a", "pcm_s16be"}, "AIFF", true},
    // 384 KB: longer than what the probe looks at.
    {"float.aifc", {"-c:a", "pcm_f32be"}, "AIFF-C", true},
    {"pcm.caf", {"-c:a", "pcm_s16le"}, "CAF", true},
    {"mulaw.au", {"-c:a", "pcm_mulaw"}, "AU", true},
    {"adts.aac", {"-c:a", "aac", "-f", "adts"}, "AAC (ADTS)", false},
    {"wma2.wma", {"-c:a", "wmav2"}, "WMA", false},
};

const Encoding& encoding(std::string_view file) {
    return *std::find_if(std::begin(kEncodings), std::end(kEncodings),
                         [&](const Encoding& entry) { return entry.file == file; });
}

const std::filesystem::path& made(std::string_view file) {
    const Encoding& entry = encoding(file);
    return FfmpegFiles::instance().second(entry.file, entry.args);
}

std::string testName(const char* file) {
    std::string name = file;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

void PrintTo(const Encoding& entry, std::ostream* out) {
    *out << entry.file;
}

class FfmpegContainers : public testing::TestWithParam<Encoding> {};

TEST_P(FfmpegContainers, ProbesPlaysToTheEndAndNamesTheFormat) {
    const Encoding& entry = GetParam();
    const auto& path = made(entry.file);
    EXPECT_EQ(FfmpegDecoderFactory().probe(sourceOf(path)), 45);

    auto decoder = openFile(path);
    const TrackInfo& info = decoder->info();
    EXPECT_EQ(info.backend, "ffmpeg");
    EXPECT_EQ(info.format, entry.format);
    EXPECT_EQ(info.platform, "audio");
    EXPECT_EQ(info.subsongCount, 1);
    EXPECT_EQ(info.currentSubsong, 0);
    EXPECT_TRUE(info.player.ends_with(", 48000 Hz")) << info.player;
    ASSERT_TRUE(info.duration.has_value());
    EXPECT_NEAR(*info.duration, 1.0, 0.03);
    EXPECT_TRUE(decoder->canSeek());
    EXPECT_TRUE(decoder->channels().empty());

    const std::vector<float> samples = renderFrames(*decoder, 480000, 1000);
    if (entry.lossless) {
        EXPECT_EQ(samples.size() / 2, 48000u);
    }
    // Stream and output rates are equal, so what comes out is FFmpeg's own decoding, frame for frame.
    const std::vector<float> reference = FfmpegFiles::instance().decoded(path);
    EXPECT_EQ(samples.size(), reference.size());
    EXPECT_LT(largestDifference(samples, reference), 1e-6);
    EXPECT_GT(test::peak(samples), 0.1);
    std::vector<float> after(2048);
    EXPECT_EQ(decoder->render(after.data(), 1024), 0u);
    EXPECT_DOUBLE_EQ(decoder->position(), static_cast<double>(samples.size() / 2) / 48000);
}

INSTANTIATE_TEST_SUITE_P(Formats, FfmpegContainers, testing::ValuesIn(kEncodings),
                         [](const testing::TestParamInfo<Encoding>& param) { return testName(param.param.file); });

// Containers whose timestamps count samples. Lossless codecs come back bit for bit; AAC fills some
// bands with noise from a generator that a seek does not rewind, so only its alignment is exact.
struct SeekCase {
    const char* file;
    double tolerance;
};

void PrintTo(const SeekCase& entry, std::ostream* out) {
    *out << entry.file;
}

class FfmpegSeek : public testing::TestWithParam<SeekCase> {};

TEST_P(FfmpegSeek, ReproducesTheUnseekedSamplesFromTheTarget) {
    const auto& path = made(GetParam().file);
    auto whole = openFile(path);
    const std::vector<float> unseeked = renderFrames(*whole, 480000);
    ASSERT_GT(unseeked.size() / 2, 40000u);

    auto decoder = openFile(path);
    for (double target : {0.5, 0.1, 0.77, 0.0}) {
        renderFrames(*decoder, 3000);
        decoder->seek(target);
        EXPECT_DOUBLE_EQ(decoder->position(), target);
        const std::vector<float> expected = from(unseeked, static_cast<std::size_t>(std::llround(target * 48000)));
        const std::vector<float> seeked = renderFrames(*decoder, 480000, 700);
        EXPECT_EQ(seeked.size(), expected.size()) << target;
        EXPECT_LE(largestDifference(seeked, expected), GetParam().tolerance) << target;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FfmpegSeek,
                         testing::Values(SeekCase{"alac.m4b", 0}, SeekCase{"wavpack.wv", 0}, SeekCase{"tta.tta", 0},
                                         SeekCase{"pcm.aif", 0}, SeekCase{"float.aifc", 0}, SeekCase{"pcm.caf", 0},
                                         SeekCase{"mulaw.au", 0}, SeekCase{"aac.m4a", 0.1}, SeekCase{"adts.aac", 0.1}),
                         [](const testing::TestParamInfo<SeekCase>& param) { return testName(param.param.file); });

TEST(FfmpegDecoder, SeekPastTheEndStopsAtTheDuration) {
    auto decoder = openFile(made("pcm.aif"));
    ASSERT_TRUE(decoder->info().duration.has_value());
    decoder->seek(10.0);
    EXPECT_DOUBLE_EQ(decoder->position(), *decoder->info().duration);
    EXPECT_TRUE(renderFrames(*decoder, 48000).empty());
    // And the track can be played again after it.
    decoder->seek(0.5);
    EXPECT_EQ(renderFrames(*decoder, 480000).size() / 2, 24000u);
}

TEST(FfmpegDecoder, OnlyTheFirstSubsongExistsAndSelectingItRestarts) {
    auto decoder = openFile(made("wavpack.wv"));
    const std::vector<float> start = renderFrames(*decoder, 5000);
    try {
        decoder->selectSubsong(1);
        FAIL() << "a second subsong was accepted";
    } catch (const DecoderError& error) {
        EXPECT_STREQ(error.what(), "sottobrano 2 non valido");
    }
    EXPECT_DOUBLE_EQ(decoder->position(), 5000.0 / 48000);
    EXPECT_EQ(decoder->info().currentSubsong, 0);

    decoder->selectSubsong(0);
    EXPECT_DOUBLE_EQ(decoder->position(), 0.0);
    EXPECT_EQ(renderFrames(*decoder, 5000), start);
}

TEST(FfmpegDecoder, MonoReachesBothSidesUnscaled) {
    const std::filesystem::path mono = test::monoRecording();
    auto decoder = openFile(mono);
    EXPECT_EQ(decoder->info().format, "Vorbis (Ogg)");
    const std::vector<float> samples = renderFrames(*decoder, 480000);
    const std::vector<float> reference = FfmpegFiles::instance().decoded(mono); // one channel
    ASSERT_EQ(samples.size(), reference.size() * 2);
    double largest = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        ASSERT_EQ(samples[2 * i], samples[2 * i + 1]) << i;
        largest = std::max(largest, static_cast<double>(std::fabs(samples[2 * i] - reference[i])));
    }
    EXPECT_LT(largest, 1e-6);
}

TEST(FfmpegDecoder, ChannelCountChangingMidwayIsFollowed) {
    // ADTS frames carry their own channel configuration: one stereo second, then one mono second.
    Bytes bytes = test::readBytes(made("adts.aac"));
    const std::size_t stereoFrames = FfmpegFiles::instance().decoded(made("adts.aac")).size() / 2;
    const auto& mono = FfmpegFiles::instance().make(
        "mono.aac", {"-i", test::monoRecording().string(), "-af", kOneSecond, "-c:a", "aac", "-f", "adts"});
    const Bytes monoBytes = test::readBytes(mono);
    bytes.insert(bytes.end(), monoBytes.begin(), monoBytes.end());

    auto decoder = FfmpegDecoderFactory().open(sourceOf("joined.aac", bytes), OutputSpec{48000});
    const std::vector<float> samples = renderFrames(*decoder, 480000);
    ASSERT_EQ(samples.size() / 2, stereoFrames + FfmpegFiles::instance().decoded(mono).size());
    const std::vector<float> second = from(samples, stereoFrames + 2048);
    for (std::size_t i = 0; i < second.size(); i += 2) {
        ASSERT_EQ(second[i], second[i + 1]) << i;
    }
    EXPECT_GT(test::peak(second), 0.05);
}

TEST(FfmpegDecoder, StreamAtAnotherRateIsResampledToTheOutputRate) {
    // The recording itself: Ogg Vorbis, 64546 frames at 44.1 kHz.
    auto decoder = openFile(stereoRecording());
    EXPECT_EQ(decoder->info().format, "Vorbis (Ogg)");
    EXPECT_TRUE(decoder->info().player.ends_with(", 44100 Hz")) << decoder->info().player;
    const std::size_t frames = renderFrames(*decoder, 480000).size() / 2;
    EXPECT_NEAR(static_cast<double>(frames), 64546.0 * 48000 / 44100, 2.0);
    EXPECT_NEAR(decoder->position(), 64546.0 / 44100, 1e-4);
}

TEST(FfmpegDecoder, VideoStreamsAreSkipped) {
    FfmpegFiles& files = FfmpegFiles::instance();
    const std::vector<std::string> video = {"-f", "lavfi", "-t", "1", "-i", "color=c=red:s=32x32:r=10"};
    struct Case {
        const char* file;
        const char* codec;
        const char* format;
    };
    for (const Case& entry : {Case{"video.mp4", "alac", "ALAC (MP4)"}, Case{"video.mkv", "flac", "FLAC (Matroska)"}}) {
        std::vector<std::string> args = video;
        args.insert(args.end(), {"-i", stereoRecording().string(), "-map", "0:v", "-map", "1:a", "-af", kOneSecond,
                                 "-c:v", "mpeg4", "-c:a", entry.codec});
        const auto& path = files.make(entry.file, args);
        auto decoder = openFile(path);
        EXPECT_EQ(decoder->info().format, entry.format);
        EXPECT_EQ(renderFrames(*decoder, 480000).size() / 2, 48000u) << entry.file;
    }

    std::vector<std::string> only = video;
    only.insert(only.end(), {"-c:v", "mpeg4"});
    const auto& silent = files.make("silent.mp4", only);
    EXPECT_EQ(FfmpegDecoderFactory().probe(sourceOf(silent)), 45);
    EXPECT_EQ(openError(sourceOf(silent)), "nessuna traccia audio");
}

TEST(FfmpegDecoder, TitleAndAuthorPreferTheContainerThenArtist) {
    FfmpegFiles& files = FfmpegFiles::instance();
    struct Case {
        const char* file;
        const char* codec;
        std::vector<std::string> tags;
        const char* title;
        const char* author;
    };
    const Case cases[] = {
        // A container's album artist wins over a stream's artist; the stream fills in the title.
        {"tags.mka",
         "libopus",
         {"-metadata", "album_artist=Nuvole Basse", "-metadata:s:a:0", "artist=Solo Traccia", "-metadata:s:a:0",
          "title=Añoranza ♪"},
         "Añoranza ♪",
         "Nuvole Basse"},
        {"tags.m4a",
         "aac",
         {"-metadata", "title=Sera", "-metadata", "artist=Prima", "-metadata", "album_artist=Seconda"},
         "Sera",
         "Prima"},
        {"untagged.m4a", "aac", {}, "", ""},
    };
    for (const Case& entry : cases) {
        std::vector<std::string> args = {"-c:a", entry.codec};
        args.insert(args.end(), entry.tags.begin(), entry.tags.end());
        auto decoder = openFile(files.second(entry.file, args));
        EXPECT_EQ(decoder->info().title, entry.title) << entry.file;
        EXPECT_EQ(decoder->info().author, entry.author) << entry.file;
    }
}

TEST(FfmpegDecoder, WavAndMp3BelongToTheFirstBackend) {
    FfmpegFiles& files = FfmpegFiles::instance();
    for (const auto& path :
         {files.second("pcm.wav", {"-c:a", "pcm_s16le"}), files.second("lame.mp3", {"-c:a", "libmp3lame"})}) {
        EXPECT_EQ(FfmpegDecoderFactory().probe(sourceOf(path)), 0) << path;
        EXPECT_EQ(openError(sourceOf(path)), "non è un file audio di FFmpeg") << path;
    }
    EXPECT_EQ(FfmpegDecoderFactory().probe(sourceOf("noise.ogg", Bytes(5000, 0x5A))), 0);
    EXPECT_EQ(FfmpegDecoderFactory().probe(sourceOf("empty.m4a", Bytes{})), 0);
}

TEST(FfmpegDecoder, CodecWithoutDecoderIsNamed) {
    Bytes bytes = test::readBytes(made("opus.mka"));
    const std::string_view id = "A_OPUS";
    const auto at = std::search(bytes.begin(), bytes.end(), id.begin(), id.end());
    ASSERT_NE(at, bytes.end());
    std::copy_n("A_QUAK", id.size(), at);
    const SourceFile patched = sourceOf("patched.mka", bytes);
    EXPECT_EQ(FfmpegDecoderFactory().probe(patched), 45);
    EXPECT_EQ(openError(patched), "codec audio non incluso");
}

TEST(FfmpegDecoder, FileWithoutSamplesIsRefusedAtOpen) {
    const auto& empty = FfmpegFiles::instance().make(
        "empty.aif", {"-i", stereoRecording().string(), "-af", "atrim=end_sample=0", "-c:a", "pcm_s16be"});
    EXPECT_EQ(FfmpegDecoderFactory().probe(sourceOf(empty)), 45);
    EXPECT_EQ(openError(sourceOf(empty)), "FFmpeg non decodifica il file");
}

TEST(FfmpegDecoder, DamagedStreamPlaysAsFarAsItGoes) {
    Bytes cut = test::readBytes(made("flac.oga"));
    cut.resize(cut.size() / 2);
    auto shortened = FfmpegDecoderFactory().open(sourceOf("cut.oga", cut), OutputSpec{48000});
    const std::size_t frames = renderFrames(*shortened, 480000).size() / 2;
    EXPECT_GT(frames, 10000u);
    EXPECT_LT(frames, 48000u);

    // Garbage in the middle: what follows it still plays.
    Bytes spoiled = test::readBytes(made("wavpack.wv"));
    std::fill(spoiled.begin() + static_cast<std::ptrdiff_t>(spoiled.size() / 3),
              spoiled.begin() + static_cast<std::ptrdiff_t>(spoiled.size() / 2), 0xA5);
    auto damaged = FfmpegDecoderFactory().open(sourceOf("spoiled.wv", spoiled), OutputSpec{48000});
    const std::vector<float> samples = renderFrames(*damaged, 480000);
    ASSERT_GT(samples.size() / 2, 40000u);
    const std::vector<float> reference = FfmpegFiles::instance().decoded(made("wavpack.wv"));
    const auto tail = [](const std::vector<float>& all) { return std::vector<float>(all.end() - 20000, all.end()); };
    EXPECT_EQ(tail(samples), tail(reference));
}

// The backend's first probe that needs FFmpeg opens it, and silences it then.
TEST(FfmpegDecoder, FfmpegLogIsSilenced) {
    ASSERT_EQ(FfmpegDecoderFactory().probe(sourceOf(made("pcm.aif"))), 45);
    test::TempDir dir;
    const std::filesystem::path captured = dir.path() / "stderr";
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, STDERR_FILENO);
    av_log(nullptr, AV_LOG_ERROR, "should not be seen\n");
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(file);
    EXPECT_TRUE(test::readBytes(captured).empty());
}

TEST(FfmpegDecoder, RegisteredInItsPlaceAndLeavingWavAndMp3ToTheFirstBackend) {
    DecoderRegistry registry;
    registerBuiltinDecoders(registry);
    std::vector<std::string_view> names;
    for (const auto& factory : registry.factories()) {
        names.push_back(factory->name());
    }
    const auto at = [&](std::string_view name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    ASSERT_LT(at("ffmpeg"), static_cast<std::ptrdiff_t>(names.size()));
    EXPECT_LT(at("sid"), at("ffmpeg"));
    EXPECT_LT(at("ffmpeg"), at("openmpt"));

    FfmpegFiles& files = FfmpegFiles::instance();
    const std::pair<std::filesystem::path, const char*> routes[] = {
        {made("aac.m4a"), "ffmpeg"},
        {made("wavpack.wv"), "ffmpeg"},
        {files.second("pcm.wav", {"-c:a", "pcm_s16le"}), "miniaudio"},
        {files.second("lame.mp3", {"-c:a", "libmp3lame"}), "miniaudio"},
    };
    for (const auto& [path, backend] : routes) {
        EXPECT_EQ(registry.open(sourceOf(path), OutputSpec{})->info().backend, backend) << path;
    }
}

struct NameCase {
    const char* demuxer;
    AVCodecID codec;
    const char* path;
    const char* name;
};

constexpr const char* kMp4 = "mov,mp4,m4a,3gp,3g2,mj2";

TEST(FfmpegFormatName, NamesTheCodecAndWhereItHelpsTheContainer) {
    const NameCase cases[] = {
        {kMp4, AV_CODEC_ID_AAC, "a/song.m4a", "AAC (M4A)"},
        {kMp4, AV_CODEC_ID_AAC, "song.mp4", "AAC (MP4)"},
        {kMp4, AV_CODEC_ID_ALAC, "book.m4b", "ALAC (M4A)"},
        {"ogg", AV_CODEC_ID_VORBIS, "song.ogg", "Vorbis (Ogg)"},
        {"ogg", AV_CODEC_ID_FLAC, "song.oga", "FLAC (Ogg)"},
        {"matroska,webm", AV_CODEC_ID_OPUS, "song.webm", "Opus (WebM)"},
        {"matroska,webm", AV_CODEC_ID_OPUS, "song.mka", "Opus (Matroska)"},
        {"aac", AV_CODEC_ID_AAC, "song.aac", "AAC (ADTS)"},
        {"asf", AV_CODEC_ID_WMALOSSLESS, "song.wma", "WMA Lossless"},
        {"asf", AV_CODEC_ID_MP3, "song.asf", "MP3"},
        {"aiff", AV_CODEC_ID_PCM_S16BE, "song.aif", "AIFF"},
        {"aiff", AV_CODEC_ID_PCM_F32BE, "song.aifc", "AIFF-C"},
        {"caf", AV_CODEC_ID_PCM_S16LE, "song.caf", "CAF"},
        {"au", AV_CODEC_ID_PCM_MULAW, "song.au", "AU"},
        {"ape", AV_CODEC_ID_APE, "song.ape", "Monkey's Audio"},
        // The extension's letter case does not matter; a missing one matches nothing.
        {kMp4, AV_CODEC_ID_AAC, "BOOK.M4B", "AAC (M4A)"},
        {"matroska,webm", AV_CODEC_ID_OPUS, "clip.WeBm", "Opus (WebM)"},
        {"matroska,webm", AV_CODEC_ID_OPUS, "clip.mkv", "Opus (Matroska)"},
        {kMp4, AV_CODEC_ID_AAC, "m4a", "AAC (MP4)"},
        // AIFF: plain big-endian PCM, everything else is AIFF-C, a known codec names itself.
        {"aiff", AV_CODEC_ID_PCM_S24BE, "song.aiff", "AIFF"},
        {"aiff", AV_CODEC_ID_PCM_S8, "song.aiff", "AIFF"},
        {"aiff", AV_CODEC_ID_ADPCM_IMA_QT, "song.aifc", "AIFF-C"},
        {"aiff", AV_CODEC_ID_ALAC, "song.aifc", "ALAC"},
        // Codecs outside the table: the container alone, else FFmpeg's short name.
        {kMp4, AV_CODEC_ID_MP2, "song.m4a", "M4A"},
        {kMp4, AV_CODEC_ID_PCM_S16LE, "song.mov", "MP4"},
        {"tta", AV_CODEC_ID_PCM_S16LE, "song.tta", "pcm_s16le"},
        {"aac", AV_CODEC_ID_AAC_LATM, "song.latm", "AAC (ADTS)"},
        {"wv", AV_CODEC_ID_WAVPACK, "song.wv", "WavPack"},
        {"mpc8", AV_CODEC_ID_MUSEPACK8, "song.mpc", "Musepack"},
        {"asf", AV_CODEC_ID_WMAPRO, "song.wma", "WMA Pro"},
    };
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> codec(
        avcodec_alloc_context3(nullptr), [](AVCodecContext* c) { avcodec_free_context(&c); });
    ASSERT_NE(codec, nullptr);
    for (const NameCase& entry : cases) {
        codec->codec_id = entry.codec;
        EXPECT_EQ(ffmpeg::formatName(entry.demuxer, *codec, sourceOf(entry.path, {})), entry.name)
            << entry.demuxer << " " << avcodec_get_name(entry.codec) << " " << entry.path;
    }
}

} // namespace
} // namespace qz
