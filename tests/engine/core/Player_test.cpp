#include "core/Player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>

namespace qz {
namespace {

constexpr std::int32_t kRate = 8000;
// Ramp samples are exact multiples of this step, so a frame's index can be read back from it.
constexpr float kStep = 1.0f / 65536;

// What a synthetic decoder did, readable after the player has taken the decoder over. The render
// thread writes the atomics; the rest is touched only by calls from the test's own thread.
struct Probe {
    std::atomic<int> renders{0};
    std::atomic<std::uint64_t> frames{0}; // rendered in the current subsong
    std::atomic<bool> ended{false};
    std::atomic<bool> inRender{false};
    std::atomic<bool> destroyedDuringRender{false};
    std::atomic<bool> renderedAfterDestruction{false};
    std::atomic<bool> destroyed{false};
    std::vector<double> seeks;
    std::vector<std::int32_t> subsongs;
    std::vector<std::pair<std::int32_t, bool>> mutes;
};

struct Script {
    std::uint64_t length = UINT64_MAX; // frames per subsong
    std::int32_t subsongCount = 1;
    bool canSeek = true;
    std::vector<std::string> channels{};
    int failAtRender = 0; // throws from this render call on, counting from 1
    bool failSeek = false;
};

// Renders a ramp: frame k of the subsong carries k * kStep on the left and its negation on the right.
class SyntheticDecoder : public Decoder {
public:
    SyntheticDecoder(Script script, std::shared_ptr<Probe> probe) : script_(std::move(script)), probe_(probe) {
        info_.backend = "synthetic";
        info_.title = "Rampa";
        info_.subsongCount = script_.subsongCount;
        info_.duration = static_cast<double>(script_.length) / kRate;
    }
    ~SyntheticDecoder() override {
        if (probe_->inRender) {
            probe_->destroyedDuringRender = true;
        }
        probe_->destroyed = true;
    }
    const TrackInfo& info() const override { return info_; }
    void selectSubsong(std::int32_t index) override {
        probe_->subsongs.push_back(index);
        info_.currentSubsong = index;
        next_ = 0;
    }
    std::uint64_t render(float* out, std::uint64_t frames) override {
        probe_->inRender = true;
        if (probe_->destroyed) {
            probe_->renderedAfterDestruction = true;
        }
        const int call = ++probe_->renders;
        if (script_.failAtRender > 0 && call >= script_.failAtRender) {
            probe_->inRender = false;
            throw std::runtime_error("lettura fallita");
        }
        const std::uint64_t n = std::min(frames, script_.length - next_);
        for (std::uint64_t i = 0; i < n; ++i) {
            out[2 * i] = static_cast<float>(next_ + i) * kStep;
            out[2 * i + 1] = -out[2 * i];
        }
        next_ += n;
        probe_->frames = next_;
        if (n == 0) {
            probe_->ended = true;
        }
        probe_->inRender = false;
        return n;
    }
    bool canSeek() const override { return script_.canSeek; }
    void seek(double seconds) override {
        if (script_.failSeek) {
            throw DecoderError("posizione non raggiungibile");
        }
        probe_->seeks.push_back(seconds);
        next_ = static_cast<std::uint64_t>(seconds * kRate);
    }
    double position() const override { return static_cast<double>(next_) / kRate; }
    std::vector<std::string> channels() const override { return script_.channels; }
    void setChannelMuted(std::int32_t index, bool muted) override { probe_->mutes.emplace_back(index, muted); }

private:
    Script script_;
    std::shared_ptr<Probe> probe_;
    TrackInfo info_;
    std::uint64_t next_ = 0;
};

// Waits for a condition that the null device brings about at its own pace; the deadline only
// keeps a broken player from hanging the suite.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class PlayerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(setenv("QUAVERLARK_AUDIO", "null", 1), 0);
        player = std::make_unique<Player>(kRate);
    }

    std::shared_ptr<Probe> play(Script script = {}) {
        auto probe = std::make_shared<Probe>();
        player->play(std::make_unique<SyntheticDecoder>(std::move(script), probe));
        return probe;
    }
    std::vector<float> scope(std::uint64_t frames, std::uint64_t& n) {
        std::vector<float> out(2 * frames, 9.0f);
        n = player->scope(out.data(), frames);
        return out;
    }

    std::unique_ptr<Player> player;
};

TEST_F(PlayerTest, WithoutADecoderEverythingIsEmpty) {
    const Player::Status status = player->status();
    EXPECT_EQ(status.state, 0);
    EXPECT_EQ(status.position, 0.0);
    EXPECT_FALSE(status.duration.has_value());
    EXPECT_EQ(status.currentSubsong, 0);
    EXPECT_EQ(status.subsongCount, 0);
    const TrackInfo info = player->info();
    EXPECT_EQ(info.subsongCount, 1);
    EXPECT_TRUE(info.backend.empty() && info.title.empty());
    EXPECT_TRUE(player->channels().empty());
    std::uint64_t n = 99;
    const std::vector<float> out = scope(4096, n);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(out[0], 9.0f);
    EXPECT_EQ(player->sampleRate(), kRate);

    player->seek(3);
    player->selectSubsong(0);
    player->setChannelMuted(0, true);
    player->play(nullptr);
    EXPECT_EQ(player->status().state, 0);
}

TEST_F(PlayerTest, StatesFollowPlayPauseEndAndStop) {
    auto probe = play({.length = 3000});
    EXPECT_EQ(player->status().state, 1);
    EXPECT_EQ(player->info().title, "Rampa");
    player->setPaused(true);
    EXPECT_EQ(player->status().state, 2);
    player->setPaused(false);
    EXPECT_EQ(player->status().state, 1);

    // Ended is reported only once nothing is queued, so the position is then the decoder's end.
    Player::Status status;
    ASSERT_TRUE(eventually([&] {
        status = player->status();
        EXPECT_TRUE(status.state == 1 || status.state == 3);
        if (status.state == 3) {
            EXPECT_DOUBLE_EQ(status.position, 3000.0 / kRate);
        }
        return status.state == 3;
    }));
    EXPECT_TRUE(probe->ended);
    ASSERT_TRUE(status.duration.has_value());
    EXPECT_DOUBLE_EQ(*status.duration, 3000.0 / kRate);
    EXPECT_EQ(status.subsongCount, 1);
    EXPECT_EQ(player->info().title, "Rampa");

    player->setPaused(true);
    EXPECT_EQ(player->status().state, 3);
    player->seek(0.1);
    EXPECT_EQ(player->status().state, 2);
    player->stop();
    EXPECT_EQ(player->status().state, 0);
    EXPECT_TRUE(probe->destroyed);

    // Playing again resumes output.
    play();
    EXPECT_EQ(player->status().state, 1);
}

TEST_F(PlayerTest, SubsongSelectionRestartsAnEndedTrack) {
    auto probe = play({.length = 1500, .subsongCount = 3});
    ASSERT_TRUE(eventually([&] { return player->status().state == 3; }));
    for (std::int32_t index : {3, -1, 7}) {
        player->selectSubsong(index);
    }
    EXPECT_TRUE(probe->subsongs.empty());
    EXPECT_EQ(player->status().state, 3);
    player->selectSubsong(2);
    EXPECT_EQ(probe->subsongs, std::vector<std::int32_t>{2});
    const Player::Status status = player->status();
    EXPECT_EQ(status.state, 1);
    EXPECT_EQ(status.currentSubsong, 2);
    EXPECT_EQ(status.subsongCount, 3);
}

TEST_F(PlayerTest, SeeksClampToZeroAndLandOnTheTarget) {
    auto probe = play();
    player->setPaused(true);
    for (double seconds : {-5.0, static_cast<double>(NAN), 2.5}) {
        player->seek(seconds);
        // Nothing queued is heard while paused, so the position stays at the target.
        EXPECT_NEAR(player->status().position, seconds > 0 ? seconds : 0.0, 1e-9);
    }
    EXPECT_EQ(probe->seeks, (std::vector<double>{0.0, 0.0, 2.5}));
    player->setPaused(false);
    ASSERT_TRUE(eventually([&] { return player->status().position > 2.6; }));
}

TEST_F(PlayerTest, SeekOnADecoderThatCannotSeekChangesNothing) {
    auto probe = play({.canSeek = false});
    player->setPaused(true);
    const auto queuedSeconds = [&] { return static_cast<double>(probe->frames) / kRate - player->status().position; };
    ASSERT_TRUE(eventually([&] { return queuedSeconds() > 0.2; }));
    player->seek(10);
    EXPECT_TRUE(probe->seeks.empty());
    // A flush would have dropped what is queued, and the position would be the decoder's.
    EXPECT_GT(queuedSeconds(), 0.1);
}

TEST_F(PlayerTest, AFailedSeekReachesTheCallerAndChangesNothing) {
    play({.length = 1000, .failSeek = true});
    ASSERT_TRUE(eventually([&] { return player->status().state == 3; }));
    EXPECT_THROW(player->seek(0.5), DecoderError);
    EXPECT_EQ(player->status().state, 3);
}

TEST_F(PlayerTest, MuteRequestsOutsideTheChannelListAreIgnored) {
    auto probe = play({.channels = {"Pulse 1", "Pulse 2"}});
    EXPECT_EQ(player->channels(), (std::vector<std::string>{"Pulse 1", "Pulse 2"}));
    player->setChannelMuted(2, true);
    player->setChannelMuted(-1, true);
    player->setChannelMuted(1, true);
    player->setChannelMuted(0, false);
    EXPECT_EQ(probe->mutes, (std::vector<std::pair<std::int32_t, bool>>{{1, true}, {0, false}}));

    auto silent = play();
    player->setChannelMuted(0, true);
    EXPECT_TRUE(silent->mutes.empty());
}

TEST_F(PlayerTest, ARenderFailureEndsTheTrackAndKeepsTheDecoder) {
    testing::internal::CaptureStderr();
    auto probe = play({.failAtRender = 3});
    const bool ended = eventually([&] { return player->status().state == 3; });
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_EQ(errors, "quaverlark: lettura fallita\n");
    EXPECT_EQ(probe->renders, 3);
    EXPECT_EQ(player->info().backend, "synthetic");
    EXPECT_NEAR(player->status().position, 2048.0 / kRate, 1e-9);
}

// After the track has drained, the scope holds the stage's last output: the ramp, 31 + 24 frames
// late at 8000 Hz, whose first frames are the stage's silence.
TEST_F(PlayerTest, ScopeReturnsTheLastHeardFrames) {
    play({.length = 6000});
    ASSERT_TRUE(eventually([&] { return player->status().state == 3; }));
    const std::uint64_t latency = 31 + 24;
    std::uint64_t n = 0;
    std::vector<float> out = scope(4096, n);
    ASSERT_EQ(n, 4096u);
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t frame = 6000 - 4096 + i - latency;
        ASSERT_EQ(out[2 * i], static_cast<float>(frame) * kStep) << i;
        ASSERT_EQ(out[2 * i + 1], -static_cast<float>(frame) * kStep) << i;
    }
    out = scope(100000, n);
    EXPECT_EQ(n, 6000u);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[2 * latency], 0.0f);
    EXPECT_EQ(out[2 * (latency + 1)], kStep);
}

// While frames wait in the output they occupy the ring places of the oldest heard ones; however
// many frames are asked for, the scope stops short of them.
TEST_F(PlayerTest, ScopeNeverReturnsFramesNotYetHeard) {
    play();
    ASSERT_TRUE(eventually([&] { return player->status().position > 1.2; }));
    player->setPaused(true);
    // A device period already under way when the pause came may still end between two calls.
    std::uint64_t n = 0;
    std::vector<float> out;
    double heard = 0;
    ASSERT_TRUE(eventually([&] {
        heard = player->status().position * kRate;
        out = scope(100000, n);
        return player->status().position * kRate == heard;
    }));
    ASSERT_GT(n, 0u);
    EXPECT_LT(n, static_cast<std::uint64_t>(kRate));
    const auto first = static_cast<std::int64_t>(std::lround(out[0] / kStep));
    for (std::uint64_t i = 0; i < n; ++i) {
        ASSERT_EQ(out[2 * i], static_cast<float>(first + static_cast<std::int64_t>(i)) * kStep) << i;
    }
    // The last frame returned is the one heard last: the position, less the stage's delay.
    EXPECT_NEAR(static_cast<double>(first) + static_cast<double>(n), heard - 55, 1.0);
}

TEST_F(PlayerTest, NoRenderAfterTheThreadHasQuit) {
    auto probe = play();
    ASSERT_TRUE(eventually([&] { return probe->renders > 3; }));
    player.reset();
    EXPECT_TRUE(probe->destroyed);
    EXPECT_FALSE(probe->destroyedDuringRender);
    EXPECT_FALSE(probe->renderedAfterDestruction);
}

TEST_F(PlayerTest, RatesTheStageCannotRunAtAreRefused) {
    for (std::int32_t rate : {294, 0, -48000}) {
        try {
            Player refused(rate);
            ADD_FAILURE() << rate << " accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("frequenza di uscita non supportata"), std::string::npos);
        }
    }
}

} // namespace
} // namespace qz
