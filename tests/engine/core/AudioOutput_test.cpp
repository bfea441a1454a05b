/*
 * Drives AudioOutput as a ring of stereo float frames, with write() at one end and the device
 * callback at the other. Rig passes in a factory that stores the callback where pull() can call
 * it, so one test thread plays both sides without timing. Queued and writable frames are then
 * compared with exact counts around flush, pause, volume and a full ring. The last test lets the
 * null device run by itself and waits for the queue to drain.
 */
#include "core/AudioOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace qz {
namespace {

// A device whose callback the test runs by hand, so every callback happens exactly when asked.
struct FakeDevice : AudioDevice {
    // Kept outside the device because AudioOutput receives the FakeDevice as a unique_ptr; the
    // test can still read the counters and change the answers.
    struct Log {
        AudioCallback callback;
        int starts = 0;
        int stops = 0;
        bool startSucceeds = true;
        std::string name = "fake";
    };
    explicit FakeDevice(Log& log_) : log(log_) {}
    bool start() override {
        ++log.starts;
        return log.startSucceeds;
    }
    void stop() override { ++log.stops; }
    std::string name() const override { return log.name; }
    Log& log;
};

struct Rig {
    explicit Rig(std::int32_t rate = 48000, double seconds = 0.3)
        : output(rate, seconds, [this](std::int32_t, AudioCallback callback) {
              device.callback = std::move(callback);
              return std::make_unique<FakeDevice>(device);
          }) {}

    // One device period of frames; what the device would have played.
    std::vector<float> pull(std::uint32_t frames) {
        std::vector<float> out(2 * frames, 0.0f);
        device.callback(out.data(), frames);
        return out;
    }
    // Frames whose samples all carry value, written in one call.
    std::uint64_t write(std::uint64_t frames, float value) {
        const std::vector<float> block(2 * frames, value);
        return output.write(block.data(), frames);
    }

    // Must stay declared before output: the factory writes into it and the FakeDevice refers to
    // it, so it has to be built first and destroyed last.
    FakeDevice::Log device;
    AudioOutput output;
};

TEST(AudioOutput, RingHoldsTheRateTimesTheSeconds) {
    // 8000 * 0.00015 is 1.2, of which one whole frame remains.
    const struct {
        std::int32_t rate;
        double seconds;
        std::uint64_t frames;
    } cases[] = {{48000, 0.3, 14400}, {44100, 0.3, 13230}, {8000, 0.00015, 1}};
    for (const auto& c : cases) {
        Rig rig(c.rate, c.seconds);
        EXPECT_EQ(rig.output.writableFrames(), c.frames) << c.rate;
        EXPECT_EQ(rig.output.queuedFrames(), 0u);
    }
}

TEST(AudioOutput, RefusesARingOfNoFrames) {
    // Zero, negative, NaN and huge sizes share one error; 48000 Hz for 1e12 s would be 4.8e16
    // frames.
    const std::pair<std::int32_t, double> cases[] = {
        {0, 0.3}, {-48000, 0.3}, {48000, 0.0}, {48000, NAN}, {48000, 1e12}};
    for (const auto& [rate, seconds] : cases) {
        try {
            Rig rig(rate, seconds);
            ADD_FAILURE() << rate << " Hz, " << seconds << " s accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "impossibile allocare il buffer audio");
        }
    }
}

TEST(AudioOutput, FlushDiscardsExactlyWhatWasQueued) {
    Rig rig;
    ASSERT_EQ(rig.write(14400, 0.5f), 14400u);
    EXPECT_EQ(rig.output.writableFrames(), 0u);
    EXPECT_EQ(rig.output.queuedFrames(), 14400u);

    rig.output.flush();
    EXPECT_EQ(rig.output.queuedFrames(), 0u);
    // The queued count drops at once, but free space is checked after this callback, since the
    // callback is what carries out the flush.
    for (float sample : rig.pull(480)) {
        ASSERT_EQ(sample, 0.0f);
    }
    EXPECT_EQ(rig.output.writableFrames(), 14400u);

    ASSERT_EQ(rig.write(300, 0.25f), 300u);
    EXPECT_EQ(rig.output.queuedFrames(), 300u);
    const std::vector<float> heard = rig.pull(480);
    // 300 stereo frames fill samples 0 to 599; the other 360 of the 960 are silence.
    for (std::size_t i = 0; i < heard.size(); ++i) {
        ASSERT_EQ(heard[i], i < 600 ? 0.25f : 0.0f) << i;
    }
    EXPECT_EQ(rig.output.queuedFrames(), 0u);
}

TEST(AudioOutput, FramesWrittenAfterAFlushPlayFirst) {
    Rig rig;
    rig.write(10000, 0.5f);
    rig.output.flush();
    // Fits beside the 10000 discarded frames in the 14400-frame ring, so no callback is needed in
    // between. The next pull has to skip the old frames and leaves 2000 - 480 = 1520.
    rig.write(2000, -0.75f);
    EXPECT_EQ(rig.output.queuedFrames(), 2000u);
    const std::vector<float> heard = rig.pull(480);
    EXPECT_EQ(heard.front(), -0.75f);
    EXPECT_EQ(heard.back(), -0.75f);
    EXPECT_EQ(rig.output.queuedFrames(), 1520u);
}

TEST(AudioOutput, VolumeOneIsBitExactAndZeroIsSilentButCounted) {
    Rig rig;
    std::vector<float> frames(2 * 480);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i] = std::sin(static_cast<float>(i) * 0.37f) * 0.987654f;
    }
    rig.output.write(frames.data(), 480);
    EXPECT_EQ(rig.pull(480), frames);

    // Muted frames must still be consumed, or the queue would stop draining at volume zero.
    rig.output.setVolume(0.0f);
    rig.output.write(frames.data(), 480);
    for (float sample : rig.pull(480)) {
        ASSERT_EQ(sample, 0.0f);
    }
    EXPECT_EQ(rig.output.queuedFrames(), 0u);
    EXPECT_EQ(rig.output.writableFrames(), 14400u);

    rig.output.setVolume(0.5f);
    rig.write(1, 0.5f);
    EXPECT_EQ(rig.pull(1), (std::vector<float>{0.25f, 0.25f}));
}

TEST(AudioOutput, PauseKeepsTheRingUntilItIsFull) {
    Rig rig;
    rig.output.setPaused(true);
    std::uint64_t total = 0;
    // 20 * 1024 offers 20480 frames: 14 blocks fit whole, the fifteenth gets the last 64 and later
    // ones get 0. The paused callbacks in between take nothing.
    for (int block = 0; block < 20; ++block) {
        total += rig.write(1024, 0.5f);
        for (float sample : rig.pull(480)) {
            ASSERT_EQ(sample, 0.0f);
        }
    }
    EXPECT_EQ(total, 14400u);
    EXPECT_EQ(rig.output.writableFrames(), 0u);
    EXPECT_EQ(rig.output.queuedFrames(), 14400u);

    // A flush while paused takes effect at the next callback.
    rig.output.flush();
    rig.pull(480);
    EXPECT_EQ(rig.output.writableFrames(), 14400u);
    rig.write(100, 0.125f);
    rig.pull(480);
    EXPECT_EQ(rig.output.queuedFrames(), 100u);

    rig.output.setPaused(false);
    EXPECT_EQ(rig.pull(1).front(), 0.125f);
    EXPECT_EQ(rig.output.queuedFrames(), 99u);
}

TEST(AudioOutput, WriteStopsWhenTheRingIsFull) {
    // Holds 500 frames. After 300 written and 100 played, the next write has 200 places up to the
    // end of the ring and 100 from its start, so 300 of 400 are taken.
    Rig rig(1000, 0.5);
    EXPECT_EQ(rig.write(0, 1.0f), 0u);
    EXPECT_EQ(rig.output.queuedFrames(), 0u);
    EXPECT_EQ(rig.write(300, 1.0f), 300u);
    rig.pull(100);
    // 300 frames free, split by the wrap point.
    EXPECT_EQ(rig.write(400, 2.0f), 300u);
    EXPECT_EQ(rig.output.queuedFrames(), 500u);
}

// Calls reach the device on a change of state. Stopping before a start does nothing, and a failed
// start leaves the output stopped so that the next one tries again. The two starts counted are the
// failed one and the first good one.
TEST(AudioOutput, StartsAndStopsTheDeviceOnce) {
    Rig rig;
    rig.output.stop();
    EXPECT_EQ(rig.device.stops, 0);
    rig.device.startSucceeds = false;
    rig.output.start();
    rig.output.stop();
    EXPECT_EQ(rig.device.stops, 0);
    rig.device.startSucceeds = true;
    rig.output.start();
    rig.output.start();
    EXPECT_EQ(rig.device.starts, 2);
    rig.output.stop();
    rig.output.stop();
    EXPECT_EQ(rig.device.stops, 1);
}

TEST(AudioOutput, DeviceNameIsCutToWholeCharacters) {
    Rig rig;
    rig.device.name = std::string(120, 'a');
    EXPECT_EQ(rig.output.deviceName(), rig.device.name);
    rig.device.name.clear();
    // Each è takes two bytes in UTF-8, 300 in total. The 254 bytes kept are 127 whole characters;
    // a cut at 255 would split one.
    for (int i = 0; i < 150; ++i) {
        rig.device.name += "è";
    }
    EXPECT_EQ(rig.output.deviceName(), rig.device.name.substr(0, 254));
}

TEST(AudioOutput, NullDevicePlaysWithoutASoundCard) {
    ASSERT_EQ(setenv("QUAVERLARK_AUDIO", "null", 1), 0);
    AudioOutput output(48000, 0.3);
    EXPECT_NE(output.deviceName().find("QUAVERLARK_AUDIO=null"), std::string::npos);
    const std::vector<float> block(2 * 4800, 0.5f);
    ASSERT_EQ(output.write(block.data(), 4800), 4800u);
    output.start();
    // The device takes the frames at its own pace; only the outcome is checked.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (output.queuedFrames() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(output.queuedFrames(), 0u);
    output.stop();
    // Still queued after 50 ms, these frames show that a stopped device no longer takes any.
    ASSERT_EQ(output.write(block.data(), 10), 10u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(output.queuedFrames(), 10u);
}

} // namespace
} // namespace qz
