#include "library/LibraryScan.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// A decoder whose subsongs report the given durations; selecting one in `failing` throws.
class FakeDecoder : public qz::Decoder {
public:
    FakeDecoder(qz::TrackInfo info, std::map<int, std::optional<double>> durations, std::set<int> failing)
        : info_(std::move(info)), durations_(std::move(durations)), failing_(std::move(failing)) {}
    const qz::TrackInfo& info() const override { return info_; }
    void selectSubsong(std::int32_t index) override {
        if (failing_.count(index) != 0) {
            throw qz::DecoderError("subsong refused");
        }
        info_.currentSubsong = index;
        info_.duration = durations_[index];
        ++selected;
    }
    std::uint64_t render(float*, std::uint64_t) override { return 0; }
    double position() const override { return 0; }

    static inline int selected = 0;

private:
    qz::TrackInfo info_;
    std::map<int, std::optional<double>> durations_;
    std::set<int> failing_;
};

struct FakeFactory : qz::DecoderFactory {
    std::string id;
    std::int32_t score = 0;
    std::optional<qz::TrackInfo> described;
    bool opens = true;
    bool probeThrows = false;
    qz::TrackInfo info;
    std::map<int, std::optional<double>> durations;
    std::set<int> failing;

    std::string_view name() const override { return id; }
    std::string_view description() const override { return "finto"; }
    std::int32_t probe(const qz::SourceFile&) override {
        if (probeThrows) {
            throw std::runtime_error("probe failed");
        }
        return score;
    }
    std::unique_ptr<qz::Decoder> open(const qz::SourceFile&, const qz::OutputSpec& spec) override {
        EXPECT_EQ(spec.sampleRate, 48000);
        if (!opens) {
            throw qz::DecoderError("cannot open");
        }
        return std::make_unique<FakeDecoder>(info, durations, failing);
    }
    std::optional<qz::TrackInfo> describe(const qz::SourceFile&) override { return described; }
};

qz::TrackInfo infoOf(const std::string& backend, std::int32_t subsongs, std::int32_t current,
                     std::optional<double> duration) {
    qz::TrackInfo info;
    info.backend = backend;
    info.format = backend + " format";
    info.player = "player";
    info.platform = "amiga";
    info.title = "Title";
    info.author = "Author";
    info.subsongCount = subsongs;
    info.currentSubsong = current;
    info.duration = duration;
    return info;
}

class InspectSource : public ::testing::Test {
protected:
    FakeFactory& add(const std::string& id, std::int32_t score) {
        auto factory = std::make_unique<FakeFactory>();
        factory->id = id;
        factory->score = score;
        FakeFactory& added = *factory;
        registry.add(std::move(factory));
        return added;
    }

    qz::SourceFile source;
    qz::DecoderRegistry registry;
};

TEST_F(InspectSource, NoCandidateGivesNothing) {
    add("a", 0);
    EXPECT_FALSE(qz::inspectSource(source, registry));
}

TEST_F(InspectSource, DetailsWithoutOpeningComeFirst) {
    FakeFactory& quick = add("quick", 5);
    quick.described = infoOf("quick", 300, 7, 12.0);
    quick.opens = false;
    const auto inspected = qz::inspectSource(source, registry);
    ASSERT_TRUE(inspected);
    EXPECT_EQ(inspected->track.backend, "quick");
    EXPECT_EQ(inspected->track.format, "quick format");
    EXPECT_EQ(inspected->track.title, "Title");
    EXPECT_EQ(inspected->track.author, "Author");
    EXPECT_EQ(inspected->track.subsongs, 300);
    EXPECT_EQ(inspected->track.startSubsong, 0);
    EXPECT_FALSE(inspected->track.duration);
    EXPECT_TRUE(inspected->durations.empty());
}

TEST_F(InspectSource, OpensTheBestCandidateThatWorks) {
    add("refusing", 9).opens = false;
    FakeFactory& second = add("second", 3);
    second.info = infoOf("second", 4, 2, 30.0);
    second.durations = {{0, 10.0}, {1, std::nullopt}, {3, 40.0}};
    second.failing = {3};
    add("last", 1).info = infoOf("last", 1, 0, 1.0);

    FakeDecoder::selected = 0;
    const auto inspected = qz::inspectSource(source, registry);
    ASSERT_TRUE(inspected);
    EXPECT_EQ(inspected->track.backend, "second");
    EXPECT_EQ(inspected->track.subsongs, 4);
    EXPECT_EQ(inspected->track.startSubsong, 2);
    EXPECT_EQ(inspected->track.duration, 30.0);
    EXPECT_EQ(inspected->durations, (std::vector<std::optional<double>>{10.0, std::nullopt, 30.0, std::nullopt}));
    EXPECT_EQ(FakeDecoder::selected, 2); // the start subsong is not selected again
}

TEST_F(InspectSource, DurationsAreBoundedToOneTo256) {
    const struct {
        std::int32_t subsongs;
        std::size_t durations;
    } cases[] = {{300, 256}, {0, 1}, {-2, 1}, {1, 1}};
    for (const auto& c : cases) {
        qz::DecoderRegistry single;
        auto factory = std::make_unique<FakeFactory>();
        factory->id = "f";
        factory->score = 1;
        factory->info = infoOf("f", c.subsongs, 0, 5.0);
        single.add(std::move(factory));
        const auto inspected = qz::inspectSource(source, single);
        ASSERT_TRUE(inspected);
        EXPECT_EQ(inspected->track.subsongs, c.subsongs);
        EXPECT_EQ(inspected->durations.size(), c.durations) << c.subsongs;
        EXPECT_EQ(inspected->durations.front(), 5.0);
    }
}

TEST_F(InspectSource, EveryCandidateFailingGivesNothing) {
    add("a", 2).opens = false;
    add("b", 1).opens = false;
    EXPECT_FALSE(qz::inspectSource(source, registry));
}

TEST_F(InspectSource, AThrowingProbeLeaves) {
    add("a", 2);
    add("b", 1).probeThrows = true;
    EXPECT_THROW(qz::inspectSource(source, registry), std::runtime_error);
}

TEST(InspectorSignature, FollowsTheRegisteredBackendsInOrder) {
    const auto signatureOf = [](std::vector<std::string> ids) {
        qz::DecoderRegistry registry;
        for (const std::string& id : ids) {
            auto factory = std::make_unique<FakeFactory>();
            factory->id = id;
            registry.add(std::move(factory));
        }
        return qz::inspectorSignature(registry);
    };
    EXPECT_EQ(signatureOf({}), "2");
    EXPECT_EQ(signatureOf({"gme", "openmpt"}), "2 gme openmpt");
    EXPECT_NE(signatureOf({"openmpt", "gme"}), signatureOf({"gme", "openmpt"}));
    EXPECT_NE(signatureOf({"gme", "openmpt", "uade"}), signatureOf({"gme", "openmpt"}));
}

} // namespace
