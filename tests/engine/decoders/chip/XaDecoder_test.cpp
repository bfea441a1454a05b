#include "decoders/chip/XaDecoder.h"

#include "ChipFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>

namespace qz {
namespace {

using test::bare;
using test::Bytes;
using test::concat;
using test::describe;
using test::kXaEightBit;
using test::kXaHalfRate;
using test::kXaStereo;
using test::makeSector;
using test::renderFrames;
using test::riffCdxa;
using test::SectorSpec;
using test::sourceOf;
using test::xaSectors;

// What the ffmpeg command's XA decoder makes of audio stream `stream` of bare 2352-byte sectors.
std::vector<std::int16_t> ffmpegDecode(const Bytes& rawSectors, int stream) {
    test::TempDir dir;
    const auto path = dir.path() / "in.str";
    test::writeBytes(path, rawSectors);
    const std::string command = "ffmpeg -nostdin -v fatal -f psxstr -i '" + path.string() +
                                "' -map 0:a:" + std::to_string(stream) + " -f s16le -acodec pcm_s16le -";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        throw std::runtime_error("cannot run ffmpeg");
    }
    std::vector<std::int16_t> samples;
    std::array<std::int16_t, 4096> block{};
    while (const std::size_t got = std::fread(block.data(), sizeof(std::int16_t), block.size(), pipe.get())) {
        samples.insert(samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
    }
    return samples;
}

// Our decoder at the stream's own rate, where the resampler passes the samples through; as 16-bit
// samples in the channel count of the stream.
std::vector<std::int16_t> ourDecode(const Bytes& file, const char* name, int subsong, std::int32_t rate, bool stereo) {
    auto decoder = XaDecoderFactory().open(sourceOf(name, file), OutputSpec{rate});
    decoder->selectSubsong(subsong);
    const auto frames = renderFrames(*decoder, 1u << 24);
    std::vector<std::int16_t> samples;
    for (std::size_t i = 0; i < frames.size(); i += stereo ? 1 : 2) {
        samples.push_back(static_cast<std::int16_t>(std::lround(frames[i] * 32768.0f)));
    }
    return samples;
}

struct Coding {
    std::uint8_t bits;
    std::int32_t rate;
};

const Coding kCodings[] = {{0, 37800}, {kXaStereo, 37800}, {kXaHalfRate, 18900}, {kXaStereo | kXaHalfRate, 18900}};

// Shifts 0 to 12; ffmpeg reads the three above as 0, where the chip reads them as 9 (next test).
TEST(XaDecoder, DecodesLikeFfmpegInEveryWrapping) {
    for (const Coding& coding : kCodings) {
        SCOPED_TRACE(static_cast<int>(coding.bits));
        const auto stream = xaSectors(3, {.coding = coding.bits, .maxShift = 12});
        const auto expected = ffmpegDecode(concat(stream), 0);
        ASSERT_EQ(expected.size(), 3u * 4032);
        const bool stereo = (coding.bits & kXaStereo) != 0;
        EXPECT_EQ(ourDecode(riffCdxa(concat(stream)), "a.bin", 0, coding.rate, stereo), expected);
        EXPECT_EQ(ourDecode(concat(stream), "a.xa", 0, coding.rate, stereo), expected);
        EXPECT_EQ(ourDecode(bare(stream), "a.xa", 0, coding.rate, stereo), expected);
    }
}

TEST(XaDecoder, ShiftsAbove12DecodeAs9) {
    Bytes high = makeSector({.maxShift = 15});
    Bytes nine = high;
    int changed = 0;
    for (int g = 0; g < 18; ++g) {
        for (int i = 0; i < 16; ++i) {
            std::uint8_t& parameter = nine[24 + g * 128 + i];
            if ((parameter & 0x0F) > 12) {
                parameter = static_cast<std::uint8_t>((parameter & 0xF0) | 9);
                ++changed;
            }
        }
    }
    ASSERT_GT(changed, 0);
    EXPECT_EQ(ourDecode(high, "a.xa", 0, 37800, false), ourDecode(nine, "a.xa", 0, 37800, false));
}

TEST(XaDecoder, EightBitSamplesFollowTheFilters) {
    // Every 8-bit sample 0x40 with shift 4: a raw step of 0x4000 >> 4 = 1024 each time.
    Bytes sector = makeSector({.coding = kXaEightBit});
    for (int g = 0; g < 18; ++g) {
        std::uint8_t* group = sector.data() + 24 + g * 128;
        for (int u = 0; u < 4; ++u) {
            group[4 + u] = static_cast<std::uint8_t>((g == 0 && u == 0 ? 0 : 1) << 4 | 4);
        }
        std::fill(group + 16, group + 128, 0x40);
    }
    const auto samples = ourDecode(sector, "a.xa", 0, 37800, false);
    ASSERT_EQ(samples.size(), 2016u);
    // Filter 0 first: flat 1024. Then filter 1 adds 60/64 of the previous sample each time.
    EXPECT_EQ(samples[0], 1024);
    EXPECT_EQ(samples[27], 1024);
    EXPECT_EQ(samples[28], 1984); // (60 * 1024 + 32) / 64 + 1024
    EXPECT_EQ(samples[29], 2884); // (60 * 1984 + 32) / 64 + 1024
    // It climbs towards 16384, where 4/64 of the sample equals the step, and stays below.
    EXPECT_GT(samples.back(), 16000);
    EXPECT_LT(samples.back(), 16384);
}

TEST(XaDecoder, ProbeWeighsWrappingAndName) {
    const auto stream = xaSectors(2, {});
    const Bytes raw = concat(stream);
    Bytes notAudio = raw;
    notAudio[18] = notAudio[22] = 0x08;
    Bytes cut = raw;
    cut.pop_back();
    Bytes unsynced = raw; // 2352-byte sectors without sync: read as 2336-byte ones
    unsynced[1] = 0;

    const struct {
        const char* name;
        Bytes data;
        std::int32_t score;
    } cases[] = {
        {"a.bin", riffCdxa(raw), 80},
        {"a.xa", raw, 60},
        {"b.XA", bare(stream), 60},
        {"a.bin", raw, 0},
        {"a.xa", cut, 0},
        {"a.xa", notAudio, 0},
        {"a.xa", unsynced, 0},
        {"a.xa", Bytes(100, 0), 0},
        {"a.bin", Bytes(20, 0), 0},
        {"a.xa", riffCdxa({}), 80},
    };
    XaDecoderFactory factory;
    for (const auto& c : cases) {
        EXPECT_EQ(factory.probe(sourceOf(c.name, c.data)), c.score) << c.name << " " << c.data.size();
    }
}

TEST(XaDecoder, RefusalsNameTheReason) {
    const auto refusal = [](const char* name, const Bytes& data) -> std::string {
        try {
            XaDecoderFactory().open(sourceOf(name, data), OutputSpec{});
        } catch (const DecoderError& error) {
            return error.what();
        }
        return "<opened>";
    };
    Bytes cut = concat(xaSectors(2, {}));
    cut.pop_back();
    EXPECT_EQ(refusal("a.xa", cut), "non è un flusso XA");
    EXPECT_EQ(refusal("a.xa", Bytes(5, 0)), "non è un flusso XA");
    EXPECT_EQ(refusal("a.xa", riffCdxa(concat(xaSectors(2, {.submode = 0x08})))), "nessun settore audio XA");
    EXPECT_EQ(refusal("a.xa", riffCdxa(concat(xaSectors(2, {.brokenCopy = true})))), "nessun settore audio XA");
    EXPECT_EQ(refusal("a.xa", riffCdxa({})), "nessun settore audio XA");
}

TEST(XaDecoder, DescribesEachStream) {
    const struct {
        std::uint8_t coding;
        const char* player;
        double duration;
    } cases[] = {
        {0, "37,8 kHz mono", 3 * 4032 / 37800.0},
        {kXaStereo, "37,8 kHz stereo", 3 * 2016 / 37800.0},
        {kXaHalfRate | kXaEightBit, "18,9 kHz mono, 8 bit", 3 * 2016 / 18900.0},
        {kXaStereo | kXaEightBit, "37,8 kHz stereo, 8 bit", 3 * 1008 / 37800.0},
    };
    for (const auto& c : cases) {
        auto decoder = XaDecoderFactory().open(
            sourceOf("dir/Movie.Intro.xa", concat(xaSectors(3, {.coding = c.coding}))), OutputSpec{});
        EXPECT_EQ(describe(decoder->info()), describe({.backend = "xa",
                                                       .format = "XA ADPCM",
                                                       .player = c.player,
                                                       .platform = "playstation",
                                                       .title = "Movie.Intro",
                                                       .author = "",
                                                       .duration = c.duration}));
        EXPECT_TRUE(decoder->channels().empty());
    }
}

TEST(XaDecoder, InterleavedChannelsAreSubsongsInOrderOfAppearance) {
    // Channel 3 comes first, then channel 1, with filler sectors between them.
    const auto third = xaSectors(3, {.channel = 3, .seed = 10, .maxShift = 12});
    const auto first = xaSectors(3, {.channel = 1, .coding = kXaStereo, .seed = 20, .maxShift = 12});
    const Bytes filler = makeSector({.submode = 0x00});
    const std::vector<Bytes> mixed = {third[0], first[0], filler, third[1], filler, first[1], third[2], first[2]};
    const Bytes file = riffCdxa(concat(mixed));
    auto decoder = XaDecoderFactory().open(sourceOf("a.xa", file), OutputSpec{37800});
    ASSERT_EQ(decoder->info().subsongCount, 2);
    EXPECT_EQ(ourDecode(file, "a.xa", 0, 37800, false), ffmpegDecode(concat(mixed), 0));
    EXPECT_EQ(ourDecode(file, "a.xa", 1, 37800, true), ffmpegDecode(concat(mixed), 1));
    EXPECT_EQ(ourDecode(file, "a.xa", 0, 37800, false), ourDecode(concat(third), "b.xa", 0, 37800, false));

    // The same channel under two file numbers is two streams as well.
    const auto other = xaSectors(2, {.file = 2, .channel = 3});
    auto files =
        XaDecoderFactory().open(sourceOf("a.xa", riffCdxa(concat({third[0], other[0], other[1]}))), OutputSpec{});
    EXPECT_EQ(files->info().subsongCount, 2);
    files->selectSubsong(1);
    EXPECT_EQ(files->info().currentSubsong, 1);
    EXPECT_DOUBLE_EQ(*files->info().duration, 2 * 4032 / 37800.0);
    EXPECT_THROW(files->selectSubsong(2), std::out_of_range);
    EXPECT_EQ(files->info().currentSubsong, 1);
}

TEST(XaDecoder, SeekLandsOnTheRightSector) {
    const auto stream = xaSectors(4, {.maxShift = 12});
    auto decoder = XaDecoderFactory().open(sourceOf("a.xa", concat(stream)), OutputSpec{37800});

    // The start of the third sector: what follows is those sectors decoded from a fresh history.
    decoder->seek(2 * 4032 / 37800.0);
    EXPECT_NEAR(decoder->position(), 2 * 4032 / 37800.0, 1e-9);
    const auto tail = renderFrames(*decoder, 1u << 20);
    auto fresh = XaDecoderFactory().open(sourceOf("b.xa", concat({stream[2], stream[3]})), OutputSpec{37800});
    EXPECT_EQ(tail, renderFrames(*fresh, 1u << 20));

    // Inside a sector: that sector from its start, less the frames before the target.
    decoder->seek((3 * 4032 + 1000) / 37800.0);
    const auto inside = renderFrames(*decoder, 1u << 20);
    auto last = XaDecoderFactory().open(sourceOf("c.xa", stream[3]), OutputSpec{37800});
    const auto whole = renderFrames(*last, 1u << 20);
    ASSERT_EQ(whole.size(), 4032u * 2);
    ASSERT_GE(inside.size(), (4032u - 1001) * 2);
    EXPECT_TRUE(std::equal(whole.end() - static_cast<std::ptrdiff_t>(inside.size()), whole.end(), inside.begin()));

    decoder->seek(-5.0);
    EXPECT_DOUBLE_EQ(decoder->position(), 0.0);
    decoder->seek(100.0); // clamped to the end
    EXPECT_NEAR(decoder->position(), 4 * 4032 / 37800.0, 1e-3);
    EXPECT_EQ(decoder->render(std::vector<float>(2048).data(), 1024), 0u);
}

TEST(XaDecoder, ResamplesToTheOutputRate) {
    const auto stream = xaSectors(10, {.coding = kXaHalfRate});
    auto decoder = XaDecoderFactory().open(sourceOf("a.xa", concat(stream)), OutputSpec{48000});
    const double duration = *decoder->info().duration;
    const auto frames = renderFrames(*decoder, 1u << 22).size() / 2;
    EXPECT_NEAR(static_cast<double>(frames), duration * 48000, 4);
    EXPECT_NEAR(decoder->position(), duration, 1e-3);
    EXPECT_EQ(decoder->render(std::vector<float>(2048).data(), 1024), 0u);
    decoder->selectSubsong(0);
    EXPECT_DOUBLE_EQ(decoder->position(), 0.0);
    EXPECT_EQ(decoder->render(std::vector<float>(2048).data(), 1024), 1024u);
}

} // namespace
} // namespace qz
