#include "decoders/chip/MiniaudioDecoder.h"

#include "ChipTestSupport.h"
#include "core/AudioFileWriter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qz {
namespace {

using test::fixture;
using test::renderFrames;
using test::sourceOf;

using Bytes = std::vector<std::uint8_t>;

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void putLe(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// A 16-bit PCM WAVE file; extra chunks go after the data chunk.
Bytes wav(int channels, int rate, const std::vector<std::int16_t>& samples, const Bytes& extra = {}) {
    Bytes body = text("WAVEfmt ");
    putLe(body, 16, 4);
    putLe(body, 1, 2);
    putLe(body, static_cast<std::uint32_t>(channels), 2);
    putLe(body, static_cast<std::uint32_t>(rate), 4);
    putLe(body, static_cast<std::uint32_t>(rate * channels * 2), 4);
    putLe(body, static_cast<std::uint32_t>(channels * 2), 2);
    putLe(body, 16, 2);
    body = body + text("data");
    putLe(body, static_cast<std::uint32_t>(samples.size() * 2), 4);
    for (std::int16_t sample : samples) {
        putLe(body, static_cast<std::uint16_t>(sample), 2);
    }
    body = body + extra;
    Bytes file = text("RIFF");
    putLe(file, static_cast<std::uint32_t>(body.size()), 4);
    return file + body;
}

Bytes infoChunk(const std::string& title, const std::string& artist) {
    Bytes info = text("INFO");
    for (const auto& [id, value] : {std::pair{"INAM", title}, std::pair{"IART", artist}}) {
        info = info + text(id);
        putLe(info, static_cast<std::uint32_t>(value.size() + 1), 4);
        info = info + text(value) + Bytes(value.size() % 2 == 0 ? 2 : 1, 0);
    }
    Bytes chunk = text("LIST");
    putLe(chunk, static_cast<std::uint32_t>(info.size()), 4);
    return chunk + info;
}

// MPEG-1 Layer III frames at 128 kbit/s and 44.1 kHz: 417 bytes each.
Bytes mpegFrames(int count, std::uint8_t bitrateByte = 0x90) {
    Bytes out;
    for (int i = 0; i < count; ++i) {
        Bytes frame(417, 0);
        frame[0] = 0xFF;
        frame[1] = 0xFB;
        frame[2] = bitrateByte;
        out = out + frame;
    }
    return out;
}

Bytes id3(std::uint32_t size) {
    Bytes tag = text("ID3");
    tag.push_back(3);
    tag.push_back(0);
    tag.push_back(0);
    for (int shift : {21, 14, 7, 0}) {
        tag.push_back(static_cast<std::uint8_t>((size >> shift) & 0x7F));
    }
    return tag + Bytes(size, 0);
}

std::string openFailure(const SourceFile& source) {
    try {
        MiniaudioDecoderFactory().open(source, OutputSpec{48000});
    } catch (const DecoderError& error) {
        return error.what();
    }
    return "<opened>";
}

TEST(MiniaudioDecoder, RecognisesItsEncodingsByContent) {
    Bytes opus = text("OggS") + Bytes(22, 0);
    opus.push_back(1);
    opus = opus + Bytes{19} + text("OpusHead") + Bytes(40, 0);
    Bytes vorbis = text("OggS") + Bytes(22, 0);
    vorbis.push_back(1);
    vorbis = vorbis + Bytes{30, 1} + text("vorbis") + Bytes(40, 0);
    const Bytes junk(100, 0x11);
    struct Case {
        const char* what;
        std::string name;
        Bytes bytes;
        std::int32_t score;
    };
    const Case cases[] = {
        {"RIFF WAVE", "a.bin", text("RIFF....WAVEfmt "), 90},
        {"RF64 WAVE", "a.bin", text("RF64....WAVEds64"), 90},
        {"RIFF of another form", "a.xa", text("RIFF....CDXAfmt ") + junk, 0},
        {"Ogg Vorbis", "a.bin", vorbis, 90},
        {"Ogg Opus, even named .mp3", "a.mp3", opus + mpegFrames(4), 0},
        {"FLAC", "a.bin", text("fLaC") + junk, 90},
        {"FLAC after an ID3v2 tag", "a.bin", id3(20) + text("fLaC") + junk, 90},
        {"one frame after an ID3v2 tag", "a.bin", id3(20) + mpegFrames(1) + junk, 90},
        {"four chained frames", "a.bin", mpegFrames(4) + junk, 90},
        {"frames that reach the end", "a.bin", mpegFrames(2), 90},
        {"three chained frames only", "a.bin", mpegFrames(3) + junk, 0},
        {"garbage before frames, named .MP3", "a.MP3", junk + mpegFrames(3) + junk, 90},
        {"garbage before frames, named .mpga", "a.mpga", junk + mpegFrames(3) + junk, 90},
        {"garbage before frames, other name", "a.bin", junk + mpegFrames(3) + junk, 0},
        {"free-format frames", "a.mp3", mpegFrames(8, 0x00), 0},
        {"empty", "a.mp3", {}, 0},
    };
    MiniaudioDecoderFactory factory;
    for (const Case& c : cases) {
        EXPECT_EQ(factory.probe(sourceOf(c.name, c.bytes)), c.score) << c.what;
    }
    EXPECT_EQ(openFailure(sourceOf("a.bin", id3(20) + text("fLaC") + junk)), "file FLAC non valido");
    EXPECT_EQ(openFailure(sourceOf("a.wav", text("RIFF....WAVE") + junk)), "file WAV non valido");
    EXPECT_EQ(openFailure(sourceOf("a.txt", junk)), "non è un file audio riconosciuto");
}

struct RealFile {
    std::string path;
    std::string format;
    std::string title;
    std::string author;
    double duration;
    bool mono;
};

const RealFile kFiles[] = {
    {"whipper/usr/lib/python3/dist-packages/whipper/test/track.flac", "FLAC", "", "", 0.1333, false},
    {"basic256/usr/share/doc/basic256/examples/sound/bounce.mp3", "MP3", "Things and Stuff 19 Jun 2010",
     "Patrick Perdue", 5.33, false},
    {"basic256/usr/share/doc/basic256/examples/sprites/beep.mp3", "MP3", "", "", 2.06, false}, // ID3v1 only
    {"sound-theme-freedesktop/usr/share/sounds/freedesktop/stereo/alarm-clock-elapsed.oga", "Ogg Vorbis", "", "",
     6.1277, false},
    {"gemdropx/usr/share/games/gemdropx/sounds/begin.wav", "WAV", "", "", 0.5191, true}, // 8 kHz
};

TEST(MiniaudioDecoder, RealFilesPlayAtTheOutputRateWithTheirDetails) {
    MiniaudioDecoderFactory factory;
    for (const RealFile& file : kFiles) {
        SCOPED_TRACE(file.path);
        const SourceFile source = sourceOf(fixture(file.path));
        EXPECT_EQ(factory.probe(source), 90);
        const auto decoder = factory.open(source, OutputSpec{48000});
        const TrackInfo& info = decoder->info();
        EXPECT_EQ(info.backend, "miniaudio");
        EXPECT_EQ(info.platform, "audio");
        EXPECT_EQ(info.player, "");
        EXPECT_EQ(info.format, file.format);
        EXPECT_EQ(info.title, file.title);
        EXPECT_EQ(info.author, file.author);
        EXPECT_EQ(info.subsongCount, 1);
        ASSERT_TRUE(info.duration.has_value());
        EXPECT_NEAR(*info.duration, file.duration, 0.07); // an MP3's length is an estimate
        EXPECT_TRUE(decoder->channels().empty());

        const auto samples = renderFrames(*decoder, 48000 * 20);
        const double seconds = static_cast<double>(samples.size() / 2) / 48000.0;
        EXPECT_NEAR(seconds, *info.duration, 0.03);
        EXPECT_NEAR(decoder->position(), seconds, 1e-9);
        EXPECT_GT(test::peak(samples), 0.01);
        if (file.mono) {
            for (std::size_t i = 0; i < samples.size(); i += 2) {
                ASSERT_EQ(samples[i], samples[i + 1]) << "frame " << i / 2;
            }
        }
    }
}

// An MP3's duration is what it decodes to: from the LAME header when there is one, else from its
// frames, never the guess from its size and bitrate that counts the tags at its end as audio.
TEST(MiniaudioDecoder, Mp3DurationIsTheDecodedLength) {
    test::TempDir dir;
    const std::filesystem::path lame = dir.path() / "lame.mp3";
    {
        const auto writer = createAudioFileWriter(lame, 44100, {});
        std::vector<float> tone(2 * 44100);
        for (std::size_t i = 0; i < tone.size(); ++i) {
            tone[i] = static_cast<float>(0.5 * std::sin(static_cast<double>(i / 2) * 0.06));
        }
        writer->write(tone.data(), 44100);
        writer->finish();
    }
    Bytes id3v1 = text("TAG");
    id3v1.resize(128, 0);
    // An APEv2 tag of one item, between its header and its footer.
    const Bytes item = Bytes{5, 0, 0, 0, 0, 0, 0, 0} + text("Title") + Bytes{0} + text("Hello");
    const auto apeFrame = [&](std::uint8_t flags) {
        return text("APETAGEX") + Bytes{0xD0, 0x07, 0, 0, static_cast<std::uint8_t>(item.size() + 32), 0, 0, 0} +
               Bytes{1, 0, 0, 0, 0, 0, 0, flags} + Bytes(8, 0);
    };
    const SourceFile cases[] = {
        sourceOf(fixture(kFiles[1].path)),
        sourceOf(fixture(kFiles[2].path)),
        sourceOf("tagged.mp3", mpegFrames(100) + id3v1),
        sourceOf("ape.mp3", mpegFrames(100) + apeFrame(0xA0) + item + apeFrame(0x80) + id3v1),
        sourceOf("cover.mp3", id3(65536) + mpegFrames(100)),
        sourceOf(lame),
    };
    MiniaudioDecoderFactory factory;
    for (const SourceFile& source : cases) {
        SCOPED_TRACE(source.path);
        const auto decoder = factory.open(source, OutputSpec{44100});
        ASSERT_TRUE(decoder->info().duration.has_value());
        const std::uint64_t frames = renderFrames(*decoder, 44100 * 20).size() / 2;
        EXPECT_EQ(std::llround(*decoder->info().duration * 44100), static_cast<long long>(frames));
    }
}

TEST(MiniaudioDecoder, SeekAndSubsongRestartKeepThePosition) {
    const SourceFile source = sourceOf(fixture(kFiles[1].path));
    MiniaudioDecoderFactory factory;
    const auto decoder = factory.open(source, OutputSpec{44100});
    const auto start = renderFrames(*decoder, 4410);
    ASSERT_TRUE(decoder->canSeek());
    decoder->seek(2.0);
    EXPECT_DOUBLE_EQ(decoder->position(), 2.0);
    renderFrames(*decoder, 4410);
    EXPECT_NEAR(decoder->position(), 2.1, 1e-9);
    decoder->seek(-3.0);
    EXPECT_DOUBLE_EQ(decoder->position(), 0.0);
    decoder->seek(60.0);
    EXPECT_EQ(renderFrames(*decoder, 4410).size(), 0u) << "past the end";

    decoder->selectSubsong(3);
    EXPECT_EQ(decoder->info().currentSubsong, 0);
    EXPECT_DOUBLE_EQ(decoder->position(), 0.0);
    EXPECT_EQ(renderFrames(*decoder, 4410), start);
}

TEST(MiniaudioDecoder, FoldsEveryChannelCountToStereo) {
    const int frames = 4000;
    struct Case {
        const char* what;
        int channels;
        std::vector<std::int16_t> frame; // one frame, repeated
        bool left;                       // sound expected on the left
        bool right;
    };
    const Case cases[] = {
        {"mono", 1, {16000}, true, true},
        {"stereo, left only", 2, {16000, 0}, true, false},
        {"three channels, first only", 3, {16000, 0, 0}, true, false},
        {"three channels, second only", 3, {0, 16000, 0}, false, true},
        {"six channels, all full", 6, {32000, 32000, 32000, 32000, 32000, 32000}, true, true},
    };
    MiniaudioDecoderFactory factory;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::int16_t> samples;
        for (int i = 0; i < frames; ++i) {
            samples.insert(samples.end(), c.frame.begin(), c.frame.end());
        }
        const auto decoder = factory.open(sourceOf("a.wav", wav(c.channels, 48000, samples)), OutputSpec{48000});
        const auto out = renderFrames(*decoder, frames * 2);
        ASSERT_EQ(out.size(), static_cast<std::size_t>(frames) * 2);
        float left = 0;
        float right = 0;
        for (std::size_t i = 0; i < out.size(); i += 2) {
            left = std::max(left, std::fabs(out[i]));
            right = std::max(right, std::fabs(out[i + 1]));
        }
        EXPECT_EQ(left > 0.1f, c.left);
        EXPECT_EQ(right > 0.1f, c.right);
        EXPECT_LE(std::max(left, right), 32000.0f / 32768.0f + 1e-6f) << "never louder than its loudest input";
    }
}

// An RF64 file whose first format chunk gives 3 channels and whose damaged next chunk hides a second format
// chunk of 545. libsndfile then reports 545 channels but keeps a map of 3, and copying the map out
// reads past it.
TEST(MiniaudioDecoder, AFileThatChangesItsChannelCountPlaysWithoutItsMap) {
    const Bytes file = {0x52, 0x46, 0x36, 0x34, 0xff, 0xff, 0xff, 0xff, 0x57, 0x41, 0x56, 0x45, 0x64, 0x73, 0x36, 0x34,
                        0x1c, 0x00, 0x00, 0x00, 0x52, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xd0, 0x02, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0xf0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x66, 0x6d, 0x74, 0x20, 0x28, 0x00, 0x00, 0x00, 0xfe, 0xff, 0x03, 0x00, 0x40, 0x1f, 0x00, 0x00,
                        0xc0, 0x5d, 0x00, 0x00, 0x03, 0x00, 0x18, 0x00, 0x16, 0x00, 0x18, 0x00, 0x04, 0x00, 0x00, 0x00,
                        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71,
                        0x4c, 0x49, 0x53, 0x2e, 0x1a, 0x00, 0x00, 0x00, 0x49, 0x4e, 0x3b, 0x4f, 0x49, 0x53, 0x46, 0x54,
                        0x0e, 0x00, 0x00, 0x00, 0x4c, 0x0a, 0x52, 0x49, 0x46, 0x46, 0xca, 0x05, 0x00, 0x00, 0x57, 0x41,
                        0x56, 0x45, 0x66, 0x6d, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x21, 0x02, 0x5f, 0x20,
                        0x00, 0x00, 0x5f, 0x20, 0x00, 0x00, 0x01, 0x00, 0x0a, 0x00, 0x64, 0x61, 0x74, 0x61, 0x00, 0x61,
                        0x76, 0x66, 0x35, 0x38, 0x2e, 0x32, 0x37, 0x2e, 0x31, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x43, 0xff, 0x00, 0x00, 0x9d, 0x9d, 0x9d, 0x9d, 0x9d, 0x30, 0x00, 0x64, 0x61, 0x74, 0x69, 0xff,
                        0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0x6b, 0x05, 0x00, 0x9d, 0x9d, 0x32, 0x57, 0x41, 0x56,
                        0x45, 0x0a, 0x00, 0xc5, 0x0d, 0x07, 0x00, 0x00, 0xb5, 0xff, 0x54};
    MiniaudioDecoderFactory factory;
    const auto decoder = factory.open(sourceOf("a.wav", file), OutputSpec{48000});
    const auto out = renderFrames(*decoder, 4096);
    for (const float sample : out) {
        ASSERT_TRUE(std::isfinite(sample));
        ASSERT_LE(std::fabs(sample), 1.0f);
    }
}

// A well-formed file still places its channels by its map: here the first channel is front right.
TEST(MiniaudioDecoder, AnExtensibleWaveFilePlacesItsChannelsByItsMask) {
    const int frames = 4000;
    Bytes body = text("WAVEfmt ");
    putLe(body, 40, 4);
    putLe(body, 0xFFFE, 2);
    putLe(body, 3, 2);
    putLe(body, 48000, 4);
    putLe(body, 48000 * 3 * 2, 4);
    putLe(body, 3 * 2, 2);
    putLe(body, 16, 2);
    putLe(body, 22, 2);
    putLe(body, 16, 2);
    putLe(body, 0x2 | 0x4 | 0x8, 4); // front right, front centre, low frequency
    body = body +
           Bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71} +
           text("data");
    putLe(body, frames * 3 * 2, 4);
    for (int i = 0; i < frames; ++i) {
        putLe(body, 16000, 2);
        putLe(body, 0, 4);
    }
    Bytes file = text("RIFF");
    putLe(file, static_cast<std::uint32_t>(body.size()), 4);
    const auto decoder = MiniaudioDecoderFactory().open(sourceOf("a.wav", file + body), OutputSpec{48000});
    const auto out = renderFrames(*decoder, frames);
    float left = 0;
    float right = 0;
    for (std::size_t i = 0; i < out.size(); i += 2) {
        left = std::max(left, std::fabs(out[i]));
        right = std::max(right, std::fabs(out[i + 1]));
    }
    EXPECT_EQ(left, 0.0f);
    EXPECT_GT(right, 0.1f);
}

TEST(MiniaudioDecoder, ConvertsTheFileRateAndReadsWavTags) {
    const std::vector<std::int16_t> samples(8000, 1000); // one second of mono at 8 kHz
    const auto decoder = MiniaudioDecoderFactory().open(
        sourceOf("a.wav", wav(1, 8000, samples, infoChunk("Titolo è", "Autore"))), OutputSpec{48000});
    EXPECT_EQ(decoder->info().title, "Titolo è");
    EXPECT_EQ(decoder->info().author, "Autore");
    EXPECT_DOUBLE_EQ(*decoder->info().duration, 1.0);
    EXPECT_NEAR(static_cast<double>(renderFrames(*decoder, 96000).size() / 2), 48000.0, 8.0);
}

} // namespace
} // namespace qz
