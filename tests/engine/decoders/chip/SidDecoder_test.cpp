#include "decoders/chip/SidDecoder.h"

#include "ChipFiles.h"
#include "support/Tone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace qz {
namespace {

using test::peak;
using test::renderFrames;
using test::sourceOf;

using test::Bytes;
using test::describe;
using test::makePsid;
using test::Psid;
using test::sidFrequency;

constexpr std::int32_t kRate = 48000;

// Strength of one pitch in both channels together. With two chips each has a side of its own.
double level(const std::vector<float>& stereo, double hz) {
    return test::toneLevel(stereo, hz, kRate);
}

std::unique_ptr<Decoder> open(const Psid& psid) {
    return SidDecoderFactory().open(sourceOf("tune.sid", makePsid(psid)), OutputSpec{kRate});
}

const Psid kOneChip{{{0xD400, 0, sidFrequency(440)}, {0xD400, 7, sidFrequency(1000)}}};
const Psid kTwoChips{{{0xD400, 0, sidFrequency(440)}, {0xD420, 7, sidFrequency(1000)}}, 1, 1, 0x42};

TEST(SidDecoder, ProbeClaimsOnlyPsidAndRsid) {
    SidDecoderFactory factory;
    EXPECT_EQ(factory.probe(sourceOf("a", {'P', 'S', 'I', 'D'})), 80);
    EXPECT_EQ(factory.probe(sourceOf("a", {'R', 'S', 'I', 'D', 0})), 80);
    EXPECT_EQ(factory.probe(sourceOf("a", {'Q', 'S', 'I', 'D'})), 0);
    EXPECT_EQ(factory.probe(sourceOf("a", {'P', 'S', 'I'})), 0);
    EXPECT_EQ(factory.probe(sourceOf("a.sid", {})), 0);
}

TEST(SidDecoder, InvalidTuneIsRefusedWithTheTuneStatus) {
    Bytes broken = makePsid(kOneChip);
    broken.resize(0x40);
    try {
        SidDecoderFactory().open(sourceOf("a.sid", broken), OutputSpec{kRate});
        FAIL() << "opened a cut tune";
    } catch (const DecoderError& error) {
        EXPECT_STRNE(error.what(), "");
    }
}

TEST(SidDecoder, OneChipTuneDescribesItselfAndPlays) {
    auto decoder = open(kOneChip);
    EXPECT_EQ(describe(decoder->info()), describe({.backend = "sid",
                                                   .format = "PSID",
                                                   .player = "MOS 8580",
                                                   .platform = "c64",
                                                   .title = "Two Tones",
                                                   .author = "Quaverlark",
                                                   .duration = 180.0}));
    EXPECT_EQ(decoder->channels(), (std::vector<std::string>{"Voce 1", "Voce 2", "Voce 3"}));

    const auto samples = renderFrames(*decoder, kRate);
    EXPECT_GT(level(samples, 440), 0.01);
    EXPECT_GT(level(samples, 1000), 0.01);
    EXPECT_DOUBLE_EQ(decoder->position(), 1.0);
}

TEST(SidDecoder, DetailsFollowTheHeader) {
    Psid latin = kOneChip;
    latin.title = "Caf\xE9";
    latin.author = "";
    latin.flags = 0x0014; // 6581
    latin.songs = 0;
    latin.startSong = 0;
    auto decoder = open(latin);
    EXPECT_EQ(decoder->info().title, "Caf\xC3\xA9");
    EXPECT_EQ(decoder->info().author, "");
    EXPECT_EQ(decoder->info().player, "MOS 6581");
    EXPECT_EQ(decoder->info().subsongCount, 1);
    EXPECT_EQ(decoder->info().currentSubsong, 0);

    Psid any = kOneChip;
    any.flags = 0x0004;
    any.songs = 3;
    any.startSong = 2;
    decoder = open(any);
    EXPECT_EQ(decoder->info().player, "MOS 6581/8580");
    EXPECT_EQ(decoder->info().subsongCount, 3);
    EXPECT_EQ(decoder->info().currentSubsong, 1);
}

TEST(SidDecoder, MutedVoiceLeavesTheOthers) {
    auto decoder = open(kOneChip);
    decoder->setChannelMuted(0, true);
    const auto samples = renderFrames(*decoder, kRate);
    EXPECT_LT(level(samples, 440), 0.001);
    EXPECT_GT(level(samples, 1000), 0.01);
    EXPECT_THROW(decoder->setChannelMuted(3, true), std::out_of_range);
}

TEST(SidDecoder, TwoChipsOfferThreeVoicesEachAndMuteTheRightOne) {
    auto decoder = open(kTwoChips);
    EXPECT_EQ(decoder->channels(),
              (std::vector<std::string>{"SID 1 \u00B7 Voce 1", "SID 1 \u00B7 Voce 2", "SID 1 \u00B7 Voce 3",
                                        "SID 2 \u00B7 Voce 1", "SID 2 \u00B7 Voce 2", "SID 2 \u00B7 Voce 3"}));
    auto both = renderFrames(*decoder, kRate / 2);
    EXPECT_GT(level(both, 440), 0.01);
    EXPECT_GT(level(both, 1000), 0.01);

    decoder->setChannelMuted(4, true);  // voice 2 of the second chip
    renderFrames(*decoder, kRate / 10); // the mute reaches the chip at the voice's next note
    const auto muted = renderFrames(*decoder, kRate / 2);
    EXPECT_GT(level(muted, 440), 0.01);
    EXPECT_LT(level(muted, 1000), 0.001);
}

TEST(SidDecoder, MutesSurviveASubsongChange) {
    Psid two = kOneChip;
    two.songs = 2;
    auto decoder = open(two);
    decoder->setChannelMuted(1, true);
    renderFrames(*decoder, kRate / 2);
    decoder->selectSubsong(1);
    EXPECT_EQ(decoder->info().currentSubsong, 1);
    EXPECT_DOUBLE_EQ(decoder->position(), 0.0);
    const auto samples = renderFrames(*decoder, kRate / 2);
    EXPECT_GT(level(samples, 440), 0.01);
    EXPECT_LT(level(samples, 1000), 0.001);
}

// Parameter: the number of chips.
class SidLength : public testing::TestWithParam<int> {};

// Three minutes of emulation each: the slowest tests of the engine.
TEST_P(SidLength, PlaysExactlyThreeMinutesFadingOverTheLastFiveThenSeeksBack) {
    auto decoder = open(GetParam() == 1 ? kOneChip : kTwoChips);
    constexpr std::uint64_t total = 180ull * kRate;
    constexpr std::uint64_t fadeStart = total - 5ull * kRate;
    // Land a second before the fade and keep all that follows.
    constexpr std::uint64_t from = fadeStart - kRate;
    decoder->seek(static_cast<double>(from) / kRate);
    ASSERT_DOUBLE_EQ(decoder->position(), 174.0);
    const auto tail = renderFrames(*decoder, total, 1000);
    ASSERT_EQ(tail.size() / 2, total - from);
    EXPECT_EQ(decoder->render(std::vector<float>(2).data(), 1), 0u);
    EXPECT_DOUBLE_EQ(decoder->position(), 180.0);

    // Loudness of the tenth of a second that ends at (or is centred on) a frame.
    const auto rmsBefore = [&](std::uint64_t end) {
        double sum = 0;
        for (std::uint64_t i = (end - from - kRate / 10) * 2; i < (end - from) * 2; ++i) {
            sum += static_cast<double>(tail[i]) * tail[i];
        }
        return std::sqrt(sum / (kRate / 10 * 2));
    };
    const auto rmsAround = [&](std::uint64_t centre) { return rmsBefore(centre + kRate / 20); };
    const double steady = rmsBefore(fadeStart - kRate / 2);
    ASSERT_GT(steady, 0.02);
    EXPECT_NEAR(rmsBefore(fadeStart), steady, steady * 0.02);
    for (double gain : {0.75, 0.5, 0.25}) {
        const auto centre = total - static_cast<std::uint64_t>(gain * 5 * kRate);
        EXPECT_NEAR(rmsAround(centre) / steady, gain, 0.02) << "gain " << gain;
    }
    const float last = std::max(std::fabs(tail[tail.size() - 2]), std::fabs(tail.back()));
    EXPECT_LE(last, 1.0f / (5 * kRate) + 1e-7f);

    decoder->seek(200.0); // clamped to the end, where it already is
    EXPECT_DOUBLE_EQ(decoder->position(), 180.0);
    EXPECT_EQ(decoder->render(std::vector<float>(2).data(), 1), 0u);
    decoder->seek(-1.0); // back to the start: the song plays again
    EXPECT_DOUBLE_EQ(decoder->position(), 0.0);
    EXPECT_EQ(renderFrames(*decoder, 1024).size(), 2048u);
}

INSTANTIATE_TEST_SUITE_P(Chips, SidLength, testing::Values(1, 2));

} // namespace
} // namespace qz
