/*
 * Checks how the player core turns C++ calls into C engine calls and reads back numbers, texts,
 * fixed 32-byte records and sample buffers, using the scripted fake in place of the real engine.
 * The fixture resets the shared fake and opens a core before each test; the test then scripts
 * results by function name, runs a method and inspects the result, the exception or the call log.
 * Answers fetched while opening are kept by the core, so a script for those must be set before a
 * new open. Failures reported by the engine surface as CoreException, and answers of the wrong
 * shape as DecodeError.
 */
#include "app/fakecore/FakeCoreControl.h"

#include "core/CoreException.h"
#include "core/DecodeError.h"
#include "core/FfiPlayerCore.h"

#include <gtest/gtest.h>

#include <functional>

using nlohmann::json;
using qz::test::FakeCore;

namespace {

class FfiPlayerCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before open, so that scripts of an earlier test do not affect the opening and
        // the log starts with qz_engine_create.
        fake.reset();
        core = FfiPlayerCore::open();
    }

    // Runs the operation and returns the calls it made.
    json callsDuring(const std::function<void()>& operation) {
        fake.clearCalls();
        operation();
        return fake.calls();
    }

    FakeCore& fake = FakeCore::instance();
    std::unique_ptr<FfiPlayerCore> core;
};

TEST_F(FfiPlayerCoreTest, OpensTheEngineAt48000AndAsksOnceForMp3AndRoland) {
    // The log holds what SetUp caused. Both capabilities are asked for during open, before anyone
    // reads them.
    EXPECT_EQ(fake.calls(),
              json::parse(R"([["qz_engine_create", 48000], ["qz_can_export_mp3"], ["qz_can_emulate_roland"]])"));
    EXPECT_TRUE(core->canExportMp3());
    EXPECT_TRUE(core->canEmulateRoland());
    // The core from SetUp has already stored its answer, so a second one is opened to see the new
    // value.
    fake.setNumber("qz_can_export_mp3", 0);
    EXPECT_FALSE(FfiPlayerCore::open()->canExportMp3());
    fake.setNumber("qz_can_emulate_roland", 0);
    EXPECT_FALSE(FfiPlayerCore::open()->canEmulateRoland());
}

TEST_F(FfiPlayerCoreTest, AnEngineThatCannotBeCreatedIsTheAudioDeviceFailure) {
    fake.setNumber("qz_engine_create", 0);
    try {
        FfiPlayerCore::open();
        FAIL() << "opened without an engine";
    } catch (const CoreException& e) {
        // Without an engine there is no handle to ask for a last error, so the message is a fixed
        // text of the application.
        EXPECT_EQ(e.message(), "impossibile aprire il dispositivo audio");
    }
}

TEST_F(FfiPlayerCoreTest, ConvertsEveryArgumentToItsCType) {
    // Flags must arrive as 1 or 0. Volume and vividtone narrow to float, so the expected value is
    // 0.1f, which as a double is about 0.1000000015 and not equal to 0.1. The seek position stays
    // a double and must keep all its digits.
    const struct {
        const char* label;
        std::function<void(FfiPlayerCore&)> operation;
        json call;
    } cases[] = {
        {"play",
         [](auto& c) { c.play(QString::fromUtf8("/m/\u00E4 b.mod")); },
         {"qz_engine_play", "handle", "/m/\u00E4 b.mod"}},
        {"stop", [](auto& c) { c.stop(); }, {"qz_engine_stop", "handle"}},
        {"pause", [](auto& c) { c.setPaused(true); }, {"qz_engine_set_paused", "handle", 1}},
        {"resume", [](auto& c) { c.setPaused(false); }, {"qz_engine_set_paused", "handle", 0}},
        {"seek", [](auto& c) { c.seek(12.345678901); }, {"qz_engine_seek", "handle", 12.345678901}},
        {"subsong", [](auto& c) { c.selectSubsong(3); }, {"qz_engine_select_subsong", "handle", 3}},
        {"volume", [](auto& c) { c.setVolume(0.1); }, {"qz_engine_set_volume", "handle", 0.1f}},
        {"vividtone", [](auto& c) { c.setVividtone(0.7); }, {"qz_engine_set_vividtone", "handle", 0.7f}},
        {"mute", [](auto& c) { c.setChannelMuted(2, true); }, {"qz_engine_set_channel_muted", "handle", 2, 1}},
        {"unmute", [](auto& c) { c.setChannelMuted(0, false); }, {"qz_engine_set_channel_muted", "handle", 0, 0}},
        {"rom folder", [](auto& c) { c.addRolandRomDirectory("/roms"); }, {"qz_add_roland_rom_dir", "/roms"}},
        {"roland device", [](auto& c) { c.setRolandDevice("SC-55"); }, {"qz_set_roland_device", "SC-55"}},
        {"no soundfont", [](auto& c) { c.setSoundFont(""); }, {"qz_set_soundfont", ""}},
        {"cancel export", [](auto& c) { c.cancelExport(); }, {"qz_engine_export_cancel", "handle"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The log must hold just this call. For play, whose unscripted result is 0, this also
        // shows that a success does not ask for the last error.
        EXPECT_EQ(callsDuring([&] { c.operation(*core); }), json::array({c.call}));
    }
}

// Builds the 32-byte status record: 32-bit integers for the state at 0, the subsong at 4 and the
// subsong count at 8, then doubles for the position at 16 and the duration at 24.
std::array<unsigned char, 32> statusRecord(std::int32_t state, double duration) {
    std::array<unsigned char, 32> record{};
    FakeCore::put<std::int32_t>(record, 0, state);
    FakeCore::put<std::int32_t>(record, 4, 1);
    FakeCore::put<std::int32_t>(record, 8, 5);
    // Offset 12 belongs to no field that is checked. A value other than zero here reveals a reader
    // that takes the bytes before the double for part of it.
    FakeCore::put<std::int32_t>(record, 12, 77);
    FakeCore::put<double>(record, 16, 12.5);
    FakeCore::put<double>(record, 24, duration);
    return record;
}

TEST_F(FfiPlayerCoreTest, ReadsTheStatusRecordAtItsOffsets) {
    // A negative duration means unknown, and that holds for -0.5 as well as -1. Zero is a real
    // duration and must not be lost.
    const struct {
        std::int32_t state;
        PlaybackState expected;
        double duration;
        std::optional<double> expectedDuration;
    } cases[] = {
        {0, PlaybackState::idle, -1.0, std::nullopt},
        {1, PlaybackState::playing, 0.0, 0.0},
        {2, PlaybackState::paused, 100.25, 100.25},
        {3, PlaybackState::ended, -0.5, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        fake.setRecord("qz_engine_status", statusRecord(c.state, c.duration));
        const CoreStatus status = core->status();
        EXPECT_EQ(status.state, c.expected);
        EXPECT_EQ(status.subsong, 1);
        EXPECT_EQ(status.subsongCount, 5);
        EXPECT_EQ(status.position, 12.5);
        EXPECT_EQ(status.duration, c.expectedDuration);
    }
    // Only 0 to 3 are states. The numbers just outside that range must throw instead of being cast
    // to an enum value that does not exist.
    for (std::int32_t state : {4, -1}) {
        fake.setRecord("qz_engine_status", statusRecord(state, 1.0));
        EXPECT_THROW(core->status(), std::out_of_range);
    }
}

TEST_F(FfiPlayerCoreTest, CopiesTheScopeFramesTheEngineReports) {
    // Room for 1024 frames of two samples each.
    std::vector<float> samples(2048);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Each sample is different and exactly representable as a float, from -0.25 up to just
        // under 0.25, so the vectors can be compared with plain equality.
        samples[i] = static_cast<float>(i) / 4096.0f - 0.25f;
    }
    fake.setScope(samples, 1024);
    EXPECT_EQ(core->scope(1024), samples);
    EXPECT_EQ(fake.callsOf("qz_engine_scope").back(), json::parse(R"(["qz_engine_scope", "handle", 1024])"));

    fake.setScope({}, 0);
    EXPECT_TRUE(core->scope(1024).empty());

    // The fake still copies all 2048 samples but reports 3 frames, so only the first 3 * 2 = 6
    // floats count as valid.
    fake.setScope(samples, 3);
    EXPECT_EQ(core->scope(1024), std::vector<float>(samples.begin(), samples.begin() + 6));

    // Past the buffer, a negative count, or more frames than were asked for: refused.
    EXPECT_THROW(core->scope(4097), std::invalid_argument);
    // Taken as an unsigned size, a count of -1 would become a huge length, so it must be refused
    // before anything is copied.
    fake.setScope(samples, -1);
    EXPECT_THROW(core->scope(1024), std::out_of_range);
    // One frame more than requested would mean reading samples that the call had no room to
    // deliver.
    fake.setScope(samples, 1025);
    EXPECT_THROW(core->scope(1024), std::out_of_range);
}

TEST_F(FfiPlayerCoreTest, ReportedFailuresCarryTheEnginesMessage) {
    // The accented letter and the line break must both reach the exception unchanged, which a
    // wrong text encoding or a cut at the first line would prevent.
    const char* message = "nessun backend \u00E8 riuscito ad aprire il file:\n  openmpt: formato sconosciuto";
    fake.setError(message);
    const struct {
        const char* label;
        const char* failingFunction;
        std::function<void(FfiPlayerCore&)> operation;
    } cases[] = {
        {"play", "qz_engine_play", [](auto& c) { c.play("/m/x.bin"); }},
        {"export", "qz_engine_export", [](auto& c) { c.startExport("r", "/o.wav", 0, 0.5, {}, "", "", ""); }},
        {"collect", "qz_engine_collect", [](auto& c) { c.collect("/missing"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Play and export report failure by number and collect by a null text. Setting both covers
        // either kind, as the fake reads only the one that the function returns.
        fake.setNumber(c.failingFunction, -1);
        fake.setText(c.failingFunction, nullptr);
        // Declared outside the try because callsDuring does not return when the operation throws;
        // the catch block then reads the log directly.
        json calls;
        try {
            calls = callsDuring([&] { c.operation(*core); });
            ADD_FAILURE() << "no failure";
        } catch (const CoreException& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(message));
            calls = fake.calls();
        }
        // Stops before the indexing below. The failed call must be followed by one request for the
        // message and nothing more.
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0][0], c.failingFunction);
        EXPECT_EQ(calls[1], json::parse(R"(["qz_engine_last_error", "handle"])"));
    }
    // The binding goes on working.
    fake.setNumber("qz_engine_play", 0);
    EXPECT_NO_THROW(core->play("/m/a.mod"));
}

TEST_F(FfiPlayerCoreTest, PassesTheExportsArgumentsInOrder) {
    // startExport takes the output path before the subsong, the C function the subsong before the
    // path. The muted channels {1, 3} become an array followed by its length, 2.
    const json withMuted = callsDuring([&] {
        core->startExport(QString::fromUtf8("/m/p.lha#x.mod"), "/out/x.mp3", 2, 0.35, {1, 3}, "T\u00EDtulo", "A", "B");
    });
    EXPECT_EQ(withMuted, json::array({{"qz_engine_export",
                                       "handle",
                                       "/m/p.lha#x.mod",
                                       2,
                                       "/out/x.mp3",
                                       0.35f,
                                       {1, 3},
                                       2,
                                       "T\u00EDtulo",
                                       "A",
                                       "B"}}));
    // Nothing muted: a count of 0 and still a valid array.
    const json none = callsDuring([&] { core->startExport("r", "/o.wav", 0, 0.0, {}, "", "", ""); });
    // Index 6 is the muted array and index 7 its length. The fake records a null pointer as null,
    // so an empty array here shows that a real pointer was passed.
    EXPECT_EQ(none[0][6], json::array());
    EXPECT_EQ(none[0][7], 0);
}

TEST_F(FfiPlayerCoreTest, ReadsTheExportStatusAndThenItsError) {
    // The record holds the flags running at 0, failed at 4 and cancelled at 8, then the position
    // at 16 and the duration at 24. The 99 at offset 12 lies in the gap before the doubles and
    // must not influence them.
    std::array<unsigned char, 32> record{};
    FakeCore::put<std::int32_t>(record, 0, 0);
    FakeCore::put<std::int32_t>(record, 4, 0);
    FakeCore::put<std::int32_t>(record, 8, 1);
    FakeCore::put<std::int32_t>(record, 12, 99);
    FakeCore::put<double>(record, 16, 30.5);
    FakeCore::put<double>(record, 24, 120.0);
    fake.setRecord("qz_engine_export_status", record);
    fake.setText("qz_engine_export_error", "esportazione annullata");
    ExportStatus status;
    const json calls = callsDuring([&] { status = core->exportStatus(); });
    // The error text is read right after the record, even though the failed flag is 0, because a
    // cancelled export has a text too.
    EXPECT_EQ(calls, json::parse(R"([["qz_engine_export_status", "handle"], ["qz_engine_export_error", "handle"]])"));
    EXPECT_FALSE(status.running);
    EXPECT_FALSE(status.failed);
    EXPECT_TRUE(status.cancelled);
    EXPECT_EQ(status.position, 30.5);
    EXPECT_EQ(status.duration, 120.0);
    EXPECT_EQ(status.error, "esportazione annullata");

    // No export ever: all zero and duration -1.
    record = {};
    // As in the playback status, a negative duration is read as unknown.
    FakeCore::put<double>(record, 24, -1.0);
    // With only this flag set, a reader that mixes up failed and cancelled is caught, since the
    // record above had only cancelled set.
    FakeCore::put<std::int32_t>(record, 4, 1);
    fake.setRecord("qz_engine_export_status", record);
    fake.setText("qz_engine_export_error", "");
    status = core->exportStatus();
    EXPECT_TRUE(status.failed);
    EXPECT_EQ(status.duration, std::nullopt);
    EXPECT_TRUE(status.error.isEmpty());
}

TEST_F(FfiPlayerCoreTest, DecodesTheJsonResultsAndCopiesTextsAtOnce) {
    fake.setText(
        "qz_engine_backends",
        R"([{"name":"miniaudio","description":"libsndfile: file audio WAV, FLAC"},{"name":"sid","description":"d"}])");
    fake.setText("qz_engine_collect",
                 R"([{"path":"/m/a.zip","ref":"/m/a.zip#x.mod","name":"/m/a.zip > x.mod","archive":true}])");
    // Only the family "la" sets isLa. The third device has no family at all, which is accepted and
    // gives false, unlike a missing name, which is refused.
    fake.setText(
        "qz_engine_roland_devices",
        R"([{"name":"MT-32","family":"la","available":false},{"name":"SC-55","family":"gs","available":true},{"name":"X","available":true}])");
    fake.setText(
        "qz_engine_track_info",
        R"({"file":"x.mod","packers":[],"backend":"openmpt","format":"MOD","player":"","title":"","author":"","subsongCount":1,"duration":null,"channels":["Canale 1"]})");
    fake.setText("qz_engine_soundfont", "/usr/share/sounds/sf2/default-GM.sf2");

    const std::vector<Backend> backends = core->backends();
    const std::vector<Track> tracks = core->collect("/m/a.zip");
    const std::vector<RolandDevice> devices = core->rolandDevices();
    const TrackDetails details = core->details();
    const QString soundFont = core->soundFont();
    // Replaces the characters of the texts already handed out with '#'. The checks below pass only
    // if each method had copied its result before returning.
    fake.scribble();

    ASSERT_EQ(backends.size(), 2u);
    EXPECT_EQ(backends[0].name, "miniaudio");
    EXPECT_EQ(backends[0].description, "libsndfile: file audio WAV, FLAC");
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].ref, "/m/a.zip#x.mod");
    EXPECT_EQ(tracks[0].name, "/m/a.zip > x.mod");
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].name, "MT-32");
    EXPECT_TRUE(devices[0].isLa);
    EXPECT_FALSE(devices[0].available);
    EXPECT_FALSE(devices[1].isLa);
    EXPECT_TRUE(devices[1].available);
    EXPECT_FALSE(devices[2].isLa);
    EXPECT_EQ(details.channels, QStringList{"Canale 1"});
    EXPECT_EQ(details.duration, std::nullopt);
    EXPECT_EQ(soundFont, "/usr/share/sounds/sf2/default-GM.sf2");
}

TEST_F(FfiPlayerCoreTest, RefusesResultsOfAnotherShape) {
    // The cases cover a wrong container, a wrong member type, a missing member and an element that
    // is not an object. A number 1 is not accepted as a boolean. The last two are text that is not
    // JSON and a plain path with the byte 0xFF, which cannot occur in UTF-8.
    const struct {
        const char* function;
        const char* text;
        std::function<void(FfiPlayerCore&)> operation;
    } cases[] = {
        {"qz_engine_backends", R"({"name":"sid"})", [](auto& c) { c.backends(); }},
        {"qz_engine_backends", R"([{"name":"sid","description":3}])", [](auto& c) { c.backends(); }},
        {"qz_engine_roland_devices", R"([{"name":"MT-32","family":"la","available":1}])",
         [](auto& c) { c.rolandDevices(); }},
        {"qz_engine_roland_devices", R"([{"family":"la","available":true}])", [](auto& c) { c.rolandDevices(); }},
        {"qz_engine_roland_devices", R"(["MT-32"])", [](auto& c) { c.rolandDevices(); }},
        {"qz_engine_collect", R"([{"ref":"r"}])", [](auto& c) { c.collect("/m"); }},
        {"qz_engine_track_info", R"({"file":"x"})", [](auto& c) { c.details(); }},
        {"qz_engine_track_info", "not json", [](auto& c) { c.details(); }},
        {"qz_engine_soundfont", "/bad/\xFF.sf2", [](auto& c) { c.soundFont(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Replaces the script of an earlier case for the same function, so no reset is needed
        // between cases.
        fake.setText(c.function, c.text);
        EXPECT_THROW(c.operation(*core), DecodeError);
    }
}

TEST_F(FfiPlayerCoreTest, DisposeDestroysTheEngineOnce) {
    EXPECT_EQ(callsDuring([&] { core->dispose(); }), json::parse(R"([["qz_engine_destroy", "handle"]])"));
    // Destroying the object after dispose must not destroy the engine again.
    EXPECT_TRUE(callsDuring([&] { core.reset(); }).empty());
    // Without dispose, the object's end destroys the engine.
    core = FfiPlayerCore::open();
    // The calls made by the new open are cleared before the operation runs, so only the
    // destruction remains in the log.
    EXPECT_EQ(callsDuring([&] { core.reset(); }), json::parse(R"([["qz_engine_destroy", "handle"]])"));
}

} // namespace
