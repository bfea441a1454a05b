#include "decoders/rip/XsfDecoder.h"

#include "engine/decoders/chip/ChipTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qz {
namespace {

using test::describe;

constexpr std::int32_t kRate = 1000;

// A core whose left channel is a steady half scale and whose right channel counts its native frames,
// so that a rendered frame tells where in the core's output it came from.
class CountingCore : public XsfDecoder {
public:
    explicit CountingCore(const XsfTags& tags, std::int32_t coreRate = kRate,
                          std::uint64_t framesBeforeStop = std::numeric_limits<std::uint64_t>::max())
        : XsfDecoder(OutputSpec{kRate}, coreRate, tags), stopAfter(framesBeforeStop) {
        describe("fake", "FSF", "Counting core", "gba", tags);
        channelNames = {"one", "two"};
        start();
    }

    int resets = 0;
    int emulations = 0;
    std::uint64_t coreMask = 0;

protected:
    void reset() override {
        ++resets;
        made = 0;
        applyMutes();
    }
    std::uint64_t emulate(std::int16_t* out, std::uint64_t frames) override {
        ++emulations;
        const std::uint64_t n = std::min(frames, stopAfter - made);
        for (std::uint64_t i = 0; i < n; ++i) {
            out[2 * i] = 16384;
            out[2 * i + 1] = static_cast<std::int16_t>((made + i) % 32768);
        }
        made += n;
        return n;
    }
    void applyMutes() override { coreMask = muteMask; }

private:
    const std::uint64_t stopAfter;
    std::uint64_t made = 0;
};

XsfTags timeTags(const char* length, const char* fade, const char* volume = nullptr) {
    XsfTags tags;
    if (length != nullptr) {
        tags.length = length;
    }
    if (fade != nullptr) {
        tags.fade = fade;
    }
    if (volume != nullptr) {
        tags.volume = volume;
    }
    return tags;
}

std::vector<float> renderAll(Decoder& decoder, std::uint64_t frames) {
    std::vector<float> out(2 * frames);
    out.resize(2 * decoder.render(out.data(), frames));
    return out;
}

// The native frame a rendered frame came from (equal rates).
std::uint64_t sourceFrame(const std::vector<float>& frames, std::size_t i) {
    return static_cast<std::uint64_t>(std::lround(frames[2 * i + 1] * 32768.0f));
}

TEST(XsfDecoder, TimeTagsGiveTheDuration) {
    const struct {
        const char* length;
        const char* fade;
        double duration;
    } cases[] = {
        {nullptr, nullptr, 185},
        {"2:30", "10", 160},
        {"1:02:03.5", "0", 3723.5},
        {"95\n3", nullptr, 100},
        {" 1.5xyz", nullptr, 6.5},
        {"3:", nullptr, 185},
        {":30", nullptr, 185},
        {"abc", nullptr, 185},
        {"10", "x", 15},
        {"10", "0", 10},
        // Absurd values count as absent.
        {"-5", nullptr, 185},
        {"inf", nullptr, 185},
        {"nan", "nan", 185},
        {"1e999", nullptr, 185},
        {"1:-1e999", nullptr, 185},
        {"10", "infinity", 15},
        // A fade of 0 or less is none at all.
        {"10", "-3", 10},
        {"10", "-0.5", 10},
        {"10", "-inf", 10},
    };
    for (const auto& c : cases) {
        CountingCore decoder(timeTags(c.length, c.fade));
        ASSERT_TRUE(decoder.info().duration.has_value());
        EXPECT_DOUBLE_EQ(*decoder.info().duration, c.duration)
            << (c.length ? c.length : "-") << " / " << (c.fade ? c.fade : "-");
    }

    // Finite but beyond any count of frames: the track stays long and its frame counts stay sound.
    CountingCore endless(timeTags("1e300", "1e300"));
    EXPECT_GT(*endless.info().duration, 1e12);
    EXPECT_TRUE(std::isfinite(*endless.info().duration));
    EXPECT_EQ(renderAll(endless, 10).size(), 20u);
}

TEST(XsfDecoder, VolumeTagIsAFiniteBoundedGain) {
    const struct {
        const char* volume;
        float gain;
    } cases[] = {
        {"2.5", 2.5f}, {" +0.5", 0.5f}, {"0", 1.0f},   {"-1", 1.0f},    {"abc", 1.0f},
        {"inf", 1.0f}, {"nan", 1.0f},   {"1e9", 8.0f}, {"1e999", 1.0f},
    };
    for (const auto& c : cases) {
        CountingCore decoder(timeTags(nullptr, nullptr, c.volume));
        const std::vector<float> frames = renderAll(decoder, 4);
        ASSERT_EQ(frames.size(), 8u);
        EXPECT_FLOAT_EQ(frames[0], 0.5f * c.gain) << c.volume;
    }
}

TEST(XsfDecoder, FadeRunsLinearlyFromTheLengthToTheEnd) {
    CountingCore decoder(timeTags("1", "0.01", "2"));
    const std::vector<float> frames = renderAll(decoder, 5000);
    ASSERT_EQ(frames.size() / 2, 1010u);
    EXPECT_FLOAT_EQ(frames[2 * 999], 1.0f);
    EXPECT_FLOAT_EQ(frames[2 * 1000], 1.0f);
    EXPECT_FLOAT_EQ(frames[2 * 1005], 0.5f);
    EXPECT_FLOAT_EQ(frames[2 * 1009], 0.1f);
    EXPECT_EQ(renderAll(decoder, 10).size(), 0u);
    EXPECT_DOUBLE_EQ(decoder.position(), 1.01);

    CountingCore abrupt(timeTags("1", "0"));
    EXPECT_EQ(renderAll(abrupt, 5000).size() / 2, 1000u);
}

TEST(XsfDecoder, SeekingLandsOnTheFrameAndRestartsOnlyToGoBack) {
    CountingCore decoder(timeTags("100", "0"));
    renderAll(decoder, 100);
    const int emulations = decoder.emulations;

    decoder.seek(0.5); // inside the block already made
    EXPECT_EQ(decoder.emulations, emulations);
    EXPECT_EQ(sourceFrame(renderAll(decoder, 1), 0), 500u);
    EXPECT_DOUBLE_EQ(decoder.position(), 0.501);

    decoder.seek(20.25); // forward: runs on without a restart
    EXPECT_EQ(decoder.resets, 1);
    EXPECT_DOUBLE_EQ(decoder.position(), 20.25);
    EXPECT_EQ(sourceFrame(renderAll(decoder, 1), 0), 20250u);

    decoder.seek(19.25); // back: from the start again
    EXPECT_EQ(decoder.resets, 2);
    EXPECT_EQ(sourceFrame(renderAll(decoder, 1), 0), 19250u);

    decoder.seek(0.3);
    EXPECT_EQ(decoder.resets, 3);
    EXPECT_EQ(sourceFrame(renderAll(decoder, 1), 0), 300u);

    decoder.seek(-4);
    EXPECT_EQ(sourceFrame(renderAll(decoder, 1), 0), 0u);

    decoder.seek(1000);
    EXPECT_DOUBLE_EQ(decoder.position(), 100);
    EXPECT_EQ(renderAll(decoder, 10).size(), 0u);
}

TEST(XsfDecoder, CoreThatStopsEndsTheTrackEarly) {
    CountingCore decoder(timeTags("10", "1"), kRate, 1500);
    EXPECT_EQ(renderAll(decoder, 20000).size() / 2, 1500u);
    EXPECT_EQ(renderAll(decoder, 10).size(), 0u);
    EXPECT_DOUBLE_EQ(*decoder.info().duration, 11);

    decoder.seek(5); // past where the core stops: still ended
    EXPECT_EQ(renderAll(decoder, 10).size(), 0u);
    decoder.seek(1.2);
    EXPECT_EQ(sourceFrame(renderAll(decoder, 1), 0), 1200u);
}

TEST(XsfDecoder, OutputIsResampledFromTheNativeRate) {
    CountingCore decoder(timeTags("2", "0"), 250);
    const std::vector<float> frames = renderAll(decoder, 10000);
    EXPECT_EQ(frames.size() / 2, 2000u);
    // Every fourth output frame falls on a native frame: 250 native frames a second.
    EXPECT_NEAR(frames[2 * 1000 + 1] * 32768.0f, 250.0f, 1.0f);
}

TEST(XsfDecoder, MuteMaskReachesTheCoreAndSurvivesRestarts) {
    CountingCore decoder(XsfTags{});
    decoder.setChannelMuted(1, true);
    EXPECT_EQ(decoder.coreMask, 2u);
    decoder.setChannelMuted(64, true); // indexes wrap at 64
    EXPECT_EQ(decoder.coreMask, 3u);
    renderAll(decoder, 3000);
    decoder.seek(0);
    EXPECT_EQ(decoder.resets, 2);
    EXPECT_EQ(decoder.coreMask, 3u);
    decoder.selectSubsong(0);
    EXPECT_EQ(decoder.coreMask, 3u);
    decoder.setChannelMuted(0, false);
    EXPECT_EQ(decoder.coreMask, 2u);
}

TEST(XsfDecoder, DetailsComeFromTheTags) {
    XsfTags tags;
    tags.title = "Caf\xe9";
    tags.artist = "Composer";
    tags.hasLibrary = true;
    CountingCore mini(tags);
    EXPECT_EQ(describe(mini.info()), describe({.backend = "fake",
                                               .format = "MiniFSF",
                                               .player = "Counting core",
                                               .platform = "gba",
                                               .title = "Caf\u00e9",
                                               .author = "Composer",
                                               .duration = 185.0}));
    EXPECT_EQ(mini.channels(), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(mini.canSeek());

    CountingCore plain{XsfTags{}};
    EXPECT_EQ(plain.info().format, "FSF");
    EXPECT_EQ(plain.info().title, "");
}

} // namespace
} // namespace qz
