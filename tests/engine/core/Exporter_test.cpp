#include "core/Exporter.h"

#include "core/WavWriter.h"
#include "support/FileSizeLimit.h"
#include "support/WavFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <thread>

namespace qz {
namespace {

using test::readWav;

// What a synthetic decoder saw, readable after the exporter has taken it over.
struct Probe {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint64_t> requests;
    bool inRender = false;
    bool gateOpen = true;
    bool destroyed = false;
};

struct Script {
    std::optional<double> duration;
    std::uint64_t length = UINT64_MAX;         // frames before the decoder ends
    std::vector<float> pattern{0.25f, -0.25f}; // repeated over the interleaved samples
    int failAtRender = 0;                      // throws from this render call on, counting from 1
};

class SyntheticDecoder : public Decoder {
public:
    SyntheticDecoder(Script script, std::shared_ptr<Probe> probe) : script_(std::move(script)), probe_(probe) {
        info_.backend = "synthetic";
        info_.duration = script_.duration;
    }
    ~SyntheticDecoder() override {
        const std::lock_guard lock(probe_->mutex);
        probe_->destroyed = true;
        probe_->changed.notify_all();
    }
    const TrackInfo& info() const override { return info_; }
    void selectSubsong(std::int32_t) override {}
    std::uint64_t render(float* out, std::uint64_t frames) override {
        std::unique_lock lock(probe_->mutex);
        probe_->requests.push_back(frames);
        probe_->inRender = true;
        probe_->changed.notify_all();
        probe_->changed.wait(lock, [&] { return probe_->gateOpen; });
        probe_->inRender = false;
        if (script_.failAtRender > 0 && static_cast<int>(probe_->requests.size()) >= script_.failAtRender) {
            throw std::runtime_error("lettura fallita");
        }
        const std::uint64_t n = std::min(frames, script_.length - next_);
        for (std::uint64_t i = 0; i < 2 * n; ++i) {
            out[i] = script_.pattern[(2 * next_ + i) % script_.pattern.size()];
        }
        next_ += n;
        return n;
    }
    double position() const override { return 0; }

private:
    Script script_;
    std::shared_ptr<Probe> probe_;
    TrackInfo info_;
    std::uint64_t next_ = 0;
};

class ExporterTest : public testing::Test {
protected:
    std::unique_ptr<Decoder> decoder(Script script) { return std::make_unique<SyntheticDecoder>(script, probe); }
    ExportOptions options(const std::string& name, std::int32_t rate = 48000, float amount = 0) {
        ExportOptions o;
        o.outputPath = dir.path() / name;
        o.sampleRate = rate;
        o.amount = amount;
        return o;
    }
    // Waits for the export thread to end; the limit only keeps a broken exporter from hanging the run.
    Exporter::Status finished(const Exporter& exporter) {
        for (int i = 0; i < 60000; ++i) {
            const Exporter::Status status = exporter.status();
            if (!status.running) {
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "the export never ended";
        return exporter.status();
    }
    void waitUntil(const std::function<bool()>& condition) {
        std::unique_lock lock(probe->mutex);
        probe->changed.wait(lock, condition);
    }

    std::shared_ptr<Probe> probe = std::make_shared<Probe>();
    test::TempDir dir;
};

TEST_F(ExporterTest, RendersTheDurationAndOneSecondInBlocksOf4096) {
    Exporter exporter(decoder({.duration = 180.0}), options("long.wav"));
    EXPECT_EQ(exporter.status().total, 180.0);
    const Exporter::Status status = finished(exporter);
    EXPECT_FALSE(status.failed);
    EXPECT_FALSE(status.cancelled);
    EXPECT_EQ(status.error, "");
    EXPECT_EQ(status.total, 180.0);
    EXPECT_EQ(status.position, 181.0);

    const std::lock_guard lock(probe->mutex);
    ASSERT_EQ(probe->requests.size(), 2122u);
    EXPECT_EQ(std::count(probe->requests.begin(), probe->requests.end(), 4096u), 2121);
    EXPECT_EQ(probe->requests.back(), 384u);
    EXPECT_TRUE(probe->destroyed) << "the export thread released its decoder";
    EXPECT_EQ(readWav(dir.path() / "long.wav").frames(), 8688000u);
}

TEST_F(ExporterTest, LengthComesFromTheOptionOrIsCappedForEndlessTracks) {
    struct Case {
        std::optional<double> duration;
        std::optional<double> length;
        std::uint64_t frames;
        std::optional<double> total;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 900 * 1000, std::nullopt},
        {std::nullopt, 2.5, 2500, 2.5},
        {10.0, 0.0004, 0, 0.0004},
        {10.0, 0.0005, 1, 0.0005}, // halves away from zero
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt, 0, std::numeric_limits<double>::quiet_NaN()},
        {-5.0, std::nullopt, 0, -5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration.value_or(-1) << " " << c.length.value_or(-1));
        auto o = options("x.wav", 1000);
        o.length = c.length;
        Exporter exporter(decoder({.duration = c.duration}), o);
        const Exporter::Status status = finished(exporter);
        EXPECT_FALSE(status.failed) << status.error;
        EXPECT_EQ(status.total.has_value(), c.total.has_value());
        if (c.total && !std::isnan(*c.total)) {
            EXPECT_EQ(*status.total, *c.total);
        }
        EXPECT_EQ(readWav(o.outputPath).frames(), c.frames);
    }
}

TEST_F(ExporterTest, ADecoderThatEndsEarlyCompletesTheExport) {
    Exporter exporter(decoder({.duration = 60.0, .length = 5000}), options("short.wav"));
    const Exporter::Status status = finished(exporter);
    EXPECT_FALSE(status.failed);
    EXPECT_FALSE(status.cancelled);
    EXPECT_DOUBLE_EQ(status.position, 5000.0 / 48000);
    EXPECT_EQ(readWav(dir.path() / "short.wav").frames(), 5000u);
}

TEST_F(ExporterTest, AtAmountZeroTheFileHoldsTheDecoderOutput) {
    const Script script{
        .duration = 1.0,
        .pattern = {1.0f, 0.5f, -3.0f, -1.0f, 2.0f, 0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN(), 0.123f}};
    Exporter exporter(decoder(script), options("plain.wav"));
    ASSERT_FALSE(finished(exporter).failed);
    const test::WavFile wav = readWav(dir.path() / "plain.wav");
    ASSERT_EQ(wav.frames(), 96000u);
    const std::vector<std::int16_t> expected = {32767, 16384, -32767, -32767, 32767, 0, -16384, 0, 4030};
    for (std::size_t i = 0; i < wav.samples.size(); ++i) {
        ASSERT_EQ(wav.samples[i], expected[i % expected.size()]) << "sample " << i;
    }
}

TEST_F(ExporterTest, AboveZeroTheStageDelaysTheSound) {
    Exporter exporter(decoder({.duration = 1.0}), options("vivid.wav", 48000, 0.5f));
    ASSERT_FALSE(finished(exporter).failed);
    const test::WavFile wav = readWav(dir.path() / "vivid.wav");
    ASSERT_EQ(wav.frames(), 96000u) << "as many frames as were rendered";
    // The sound arrives 175 frames late. Only the oversampling filters' pre-echo of its first frames
    // comes sooner, and none of it before the 144-frame lookahead and the filters' first frame.
    const auto peak = [&](std::size_t from, std::size_t to) {
        int most = 0;
        for (std::size_t i = 2 * from; i < 2 * to; ++i) {
            most = std::max(most, std::abs(static_cast<int>(wav.samples[i])));
        }
        return most;
    };
    EXPECT_EQ(peak(0, 145), 0);
    EXPECT_LT(peak(145, 175), peak(175, 400) / 5);
    EXPECT_GT(peak(175, 400), 3000);
}

TEST_F(ExporterTest, FailuresEndTheExportAndRemoveTheFileOnceItExists) {
    {
        // Nothing was created, so an existing file of that name stays.
        test::writeBytes(dir.path() / "song.flac", {1, 2, 3});
        Exporter exporter(decoder({.duration = 1.0}), options("song.flac"));
        const Exporter::Status status = finished(exporter);
        EXPECT_TRUE(status.failed);
        EXPECT_FALSE(status.cancelled);
        EXPECT_EQ(status.error, "formato di uscita non supportato: song.flac (WAV o MP3)");
        EXPECT_EQ(test::readBytes(dir.path() / "song.flac"), (std::vector<std::uint8_t>{1, 2, 3}));
    }
    {
        Exporter exporter(decoder({.duration = 10.0, .failAtRender = 3}), options("broken.wav"));
        const Exporter::Status status = finished(exporter);
        EXPECT_TRUE(status.failed);
        EXPECT_EQ(status.error, "lettura fallita");
        EXPECT_DOUBLE_EQ(status.position, 2 * 4096.0 / 48000) << "the position keeps its last value";
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "broken.wav"));
    }
    {
        test::FileSizeLimit limit(100000);
        Exporter exporter(decoder({.duration = 10.0}), options("full.wav"));
        const Exporter::Status status = finished(exporter);
        EXPECT_TRUE(status.failed);
        EXPECT_EQ(status.error, "errore di scrittura del file WAV");
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "full.wav"));
    }
    const std::lock_guard lock(probe->mutex);
    EXPECT_TRUE(probe->destroyed);
}

TEST_F(ExporterTest, ACancelBeforeTheFirstBlockRemovesTheCreatedFile) {
    int progressCalls = 0;
    SyntheticDecoder track({.duration = 1.0}, probe);
    try {
        exportTrack(
            track, options("never.mp3"), [&](double) { ++progressCalls; }, [] { return true; });
        FAIL() << "the export went on";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "esportazione annullata");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "never.mp3"));
    EXPECT_EQ(progressCalls, 0);
    EXPECT_TRUE(probe->requests.empty());

    // Without callbacks nothing is reported and nothing stops it.
    exportTrack(track, options("plain.wav"), {}, {});
    EXPECT_EQ(readWav(dir.path() / "plain.wav").frames(), 96000u);
}

// A day is longer than any real piece of music, and RIFF states its sizes in 32 bits after a 44-byte
// header: lengths beyond either are refused before a frame is rendered. A length that passes both
// reaches the first cancel check, after the file was made.
TEST_F(ExporterTest, LengthsNoFileShouldHoldAreRefusedBeforeRendering) {
    const std::string tooLong = "brano troppo lungo da esportare (oltre 24 ore)";
    const std::string tooLargeForWav = "brano troppo lungo per un file WAV (oltre 4 GiB): esportalo in MP3";
    const double wavSeconds = (4294967295.0 - (44 - 8)) / 4 / 48000; // with the second after the end
    const struct {
        const char* what;
        std::optional<double> duration;
        std::optional<double> length;
        const char* name;
        std::string error;
        bool kept; // the file that was there before is untouched
    } cases[] = {
        {"years between two events", 288230357900.0, std::nullopt, "years.wav", tooLong, true},
        {"the same as MP3", 288230357900.0, std::nullopt, "years.mp3", tooLong, true},
        {"a day and a second", std::nullopt, 86401.0, "day.mp3", tooLong, true},
        {"a day with its last second", 86399.0, std::nullopt, "day.mp3", "esportazione annullata", false},
        {"just over what a WAV holds", wavSeconds - 1 + 0.01, std::nullopt, "over.wav", tooLargeForWav, false},
        {"just under what a WAV holds", wavSeconds - 1 - 0.01, std::nullopt, "under.wav", "esportazione annullata",
         false},
        {"over what a WAV holds as MP3", wavSeconds * 2, std::nullopt, "over.mp3", "esportazione annullata", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path path = dir.path() / c.name;
        test::writeBytes(path, {1, 2, 3});
        SyntheticDecoder track({.duration = c.duration}, probe);
        auto o = options(c.name);
        o.length = c.length;
        try {
            exportTrack(track, o, {}, [] { return true; });
            ADD_FAILURE() << "the export went on";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), c.error);
        }
        EXPECT_EQ(std::filesystem::exists(path), c.kept);
        if (c.kept) {
            EXPECT_EQ(test::readBytes(path), (std::vector<std::uint8_t>{1, 2, 3}));
        }
        EXPECT_TRUE(probe->requests.empty());
    }
}

TEST_F(ExporterTest, ACancelStopsTheThreadBeforeItsNextBlock) {
    probe->gateOpen = false;
    Exporter exporter(decoder({.duration = 60.0}), options("cut.wav"));
    waitUntil([&] { return probe->inRender; });
    EXPECT_TRUE(exporter.status().running);
    exporter.cancel();
    {
        const std::lock_guard lock(probe->mutex);
        probe->gateOpen = true;
        probe->changed.notify_all();
    }
    const Exporter::Status status = finished(exporter);
    EXPECT_TRUE(status.cancelled);
    EXPECT_FALSE(status.failed);
    EXPECT_EQ(status.error, "esportazione annullata");
    EXPECT_DOUBLE_EQ(status.position, 4096.0 / 48000) << "the block in progress was written";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cut.wav"));
    const std::lock_guard lock(probe->mutex);
    EXPECT_EQ(probe->requests.size(), 1u);
    EXPECT_TRUE(probe->destroyed);
}

TEST_F(ExporterTest, DestroyingAWorkingExporterWaitsForTheBlockAndRemovesTheFile) {
    probe->gateOpen = false;
    auto exporter = std::make_unique<Exporter>(decoder({.duration = 60.0}), options("gone.mp3"));
    waitUntil([&] { return probe->inRender; });
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::lock_guard lock(probe->mutex);
        probe->gateOpen = true;
        probe->changed.notify_all();
    });
    exporter.reset();
    opener.join();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "gone.mp3"));
    const std::lock_guard lock(probe->mutex);
    EXPECT_TRUE(probe->destroyed);
    EXPECT_EQ(probe->requests.size(), 1u);
}

TEST_F(ExporterTest, AFinishedExporterIsDestroyedAtOnceAndKeepsItsStatus) {
    Exporter exporter(decoder({.duration = 0.5}), options("done.wav"));
    const Exporter::Status first = finished(exporter);
    exporter.cancel(); // too late to matter
    const Exporter::Status later = exporter.status();
    EXPECT_FALSE(later.cancelled);
    EXPECT_EQ(later.position, first.position);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "done.wav"));
}

} // namespace
} // namespace qz
