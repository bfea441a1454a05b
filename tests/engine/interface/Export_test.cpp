// The export calls, driven through the loaded library as the application drives them.
#include "EngineApi.h"

#include "support/WavFile.h"

#include <cstdio>
#include <memory>

namespace qz {
namespace {

using nlohmann::json;
using test::api;
using test::fixture;

const std::string kOgg = "sound-theme-freedesktop/usr/share/sounds/freedesktop/stereo/alarm-clock-elapsed.oga";
const std::string kMp3 = "basic256/usr/share/doc/basic256/examples/sound/bounce.mp3";
const std::string kWav = "gemdropx/usr/share/games/gemdropx/sounds/begin.wav";
const std::string kPingus = "pingus-data/usr/share/games/pingus/data/music/";
const std::string kLongModule = kPingus + "rough_journey.it"; // 184 s: an export that is still running
const std::string kShortModule = kPingus + "success_1.it";    // 6.4 s

class ExportTest : public test::InterfaceTest {
protected:
    QzExportStatus exportStatus() {
        QzExportStatus s{-9, -9, -9, -9, -9.0, -9.0};
        api().qz_engine_export_status(engine, &s);
        return s;
    }
    QzExportStatus exportEnded() {
        // An EXPECT, because ASSERT cannot return from a function that yields a value. After a
        // timeout the caller still gets the latest status.
        EXPECT_TRUE(eventually([&] { return exportStatus().running == 0; })) << "the export never ended";
        return exportStatus();
    }
    // Starts an export with nothing muted and no tags; the output is named inside the work folder.
    int32_t startExport(const std::string& ref, const std::string& output, int32_t subsong = -1) {
        // The pointer and count after the gain-like float are the muted voices, and the last three
        // nulls are title, artist and album.
        return api().qz_engine_export(engine, ref.c_str(), subsong, (work.path() / output).c_str(), 0.0f, nullptr, 0,
                                      nullptr, nullptr, nullptr);
    }
};

// The state in which the engine knows of no export: every flag is 0 and the unknown duration is
// -1, not 0.
void expectIdleExportStatus(const QzExportStatus& s) {
    EXPECT_EQ(std::vector<int>({s.running, s.failed, s.cancelled, s.reserved}), std::vector<int>({0, 0, 0, 0}));
    EXPECT_EQ(s.position, 0.0);
    EXPECT_EQ(s.duration, -1.0);
}

TEST_F(ExportTest, NoExportYet) {
    expectIdleExportStatus(exportStatus());
    EXPECT_STREQ(api().qz_engine_export_error(engine), "");
    // Cancelling with nothing running must leave the status idle, not mark it as cancelled.
    api().qz_engine_export_cancel(engine);
    expectIdleExportStatus(exportStatus());
    EXPECT_EQ(api().qz_can_export_mp3(), 1);
}

// ffprobe's view of a file: its format and first stream, with their tags.
json probe(const std::filesystem::path& path) {
    const std::string command =
        "ffprobe -v error -print_format json -show_format -show_streams '" + path.string() + "'";
    // The deleter closes the pipe even when parsing throws. unique_ptr does not call it for a null
    // pointer, so a failed popen never reaches pclose.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        throw std::runtime_error("cannot run ffprobe");
    }
    std::string text;
    char buffer[4096];
    // fread returns 0 at the end of the output. Only the n bytes just read are appended, as the
    // buffer has no terminator.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) {
        text.append(buffer, n);
    }
    return json::parse(text);
}

// A track is played first so that the later checks for state 0 show the export stopping it, and
// its end not resuming it.
TEST_F(ExportTest, ExportsAnMp3WithItsTagsAndLengthAndLeavesPlaybackStopped) {
    ASSERT_EQ(api().qz_engine_play(engine, fixture(kMp3).c_str()), 0);
    const auto output = work.path() / "out.mp3";
    const int32_t muted[] = {0, 3}; // the file has no voices: nothing to mute
    // The title is UTF-8 with two-byte letters and one four-byte character beyond U+FFFF, so the
    // tag must survive any conversion on its way into the file.
    ASSERT_EQ(api().qz_engine_export(engine, fixture(kOgg).c_str(), 0, output.c_str(), 0.0f, muted, 2,
                                     "\xC3\x89t\xC3\xA9 \xF0\x9F\x8E\xB5", "Artista", "Raccolta"),
              0)
        << api().qz_engine_last_error(engine);
    EXPECT_EQ(status().state, 0) << "playback stopped";

    const QzExportStatus s = exportEnded();
    EXPECT_EQ(std::vector<int>({s.running, s.failed, s.cancelled, s.reserved}), std::vector<int>({0, 0, 0, 0}));
    EXPECT_STREQ(api().qz_engine_export_error(engine), "");
    EXPECT_NEAR(s.duration, 6.1277, 0.001);
    EXPECT_NEAR(s.position, s.duration, 0.001) << "the track ended before the extra second";
    EXPECT_EQ(status().state, 0) << "playback does not start again";

    const json file = probe(output);
    const json& tags = file["format"]["tags"];
    EXPECT_EQ(tags["title"], "\xC3\x89t\xC3\xA9 \xF0\x9F\x8E\xB5");
    EXPECT_EQ(tags["artist"], "Artista");
    EXPECT_EQ(tags["album"], "Raccolta");
    EXPECT_EQ(tags["encoder"], "quaverlark");
    ASSERT_EQ(file["streams"].size(), 1u);
    EXPECT_EQ(file["streams"][0]["codec_name"], "mp3");
    EXPECT_EQ(file["streams"][0]["sample_rate"], "48000");
    EXPECT_TRUE(file["streams"][0]["tags"]["encoder"].get<std::string>().starts_with("LAME")) << "LAME's frame";
    // ffprobe counts whole frames, the encoder's delay and padding included.
    EXPECT_NEAR(std::stod(file["format"]["duration"].get<std::string>()), s.duration, 0.06);
}

TEST_F(ExportTest, ExportFailuresBeforeAndAfterTheStart) {
    // The call returns 0 although the extension is refused: this failure belongs to the running
    // export and appears in its status and export error, not in the return value.
    ASSERT_EQ(startExport(fixture(kWav), "song.flac"), 0);
    QzExportStatus s = exportEnded();
    EXPECT_EQ(std::vector<int>({s.running, s.failed, s.cancelled}), std::vector<int>({0, 1, 0}));
    EXPECT_STREQ(api().qz_engine_export_error(engine), "formato di uscita non supportato: song.flac (WAV o MP3)");
    EXPECT_FALSE(std::filesystem::exists(work.path() / "song.flac"));

    struct Case {
        const char* ref;
        const char* output;
        std::string message;
    };
    // These strings are named because the cases keep only their c_str() pointers, which must stay
    // valid through the loop.
    const std::string missing = (work.path() / "missing.wav").string();
    const std::string wav = fixture(kWav).string();
    const std::string out = (work.path() / "x.wav").string();
    const std::string badName = (work.path() / "\xFF.wav").string();
    // Each of these fails before an export exists: the call returns -1, the reason goes to the
    // engine's last error, and the status reads idle, so the failed FLAC export is no longer
    // reported there.
    const Case cases[] = {
        {nullptr, out.c_str(), "basic_string: construction from null is not valid"},
        {wav.c_str(), nullptr, "basic_string: construction from null is not valid"},
        {missing.c_str(), out.c_str(), "impossibile aprire " + missing},
        {wav.c_str(), badName.c_str(),
         "filesystem error: Cannot convert character sequence: Invalid or incomplete multibyte or wide character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(api().qz_engine_export(engine, c.ref, 0, c.output, 0.0f, nullptr, 0, nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(api().qz_engine_last_error(engine), c.message);
        expectIdleExportStatus(exportStatus());
        EXPECT_STREQ(api().qz_engine_export_error(engine), "formato di uscita non supportato: song.flac (WAV o MP3)")
            << "kept from the last status read that found an export";
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(ExportTest, ACancelOrASecondExportEndsTheRunningOne) {
    // The module is long enough for the cancel to arrive while the export is still running.
    ASSERT_EQ(startExport(fixture(kLongModule), "first.mp3"), 0);
    api().qz_engine_export_cancel(engine);
    QzExportStatus s = exportEnded();
    // A cancelled export is not a failed one, yet it does leave an error text.
    EXPECT_EQ(std::vector<int>({s.running, s.failed, s.cancelled}), std::vector<int>({0, 0, 1}));
    EXPECT_STREQ(api().qz_engine_export_error(engine), "esportazione annullata");
    EXPECT_FALSE(std::filesystem::exists(work.path() / "first.mp3"));

    ASSERT_EQ(startExport(fixture(kLongModule), "second.mp3"), 0);
    EXPECT_EQ(exportStatus().running, 1);
    // Starting an export while another runs succeeds. The first is ended within this call, so its
    // partial file can be checked at once, without polling.
    ASSERT_EQ(startExport(fixture(kShortModule), "third.wav"), 0);
    EXPECT_FALSE(std::filesystem::exists(work.path() / "second.mp3")) << "ended and removed before the next began";
    s = exportEnded();
    EXPECT_EQ(std::vector<int>({s.running, s.failed, s.cancelled}), std::vector<int>({0, 0, 0}));
    EXPECT_NEAR(s.duration, 6.4, 0.01);
    EXPECT_STREQ(api().qz_engine_export_error(engine), "");
    // One frame at 48000 Hz lasts about 0.00002 s, so a tolerance of 0.000001 s demands the exact
    // frame count.
    EXPECT_NEAR(static_cast<double>(test::readWav(work.path() / "third.wav").frames()) / 48000, s.position, 1e-6);
}

TEST_F(ExportTest, PlayEndsARunningExportAndKeepsAFinishedOne) {
    ASSERT_EQ(startExport(fixture(kLongModule), "long.mp3"), 0);
    ASSERT_EQ(api().qz_engine_play(engine, fixture(kWav).c_str()), 0);
    // Unlike a cancel, a play leaves no trace of the running export: the status is idle, with
    // `cancelled` at 0.
    expectIdleExportStatus(exportStatus());
    EXPECT_FALSE(std::filesystem::exists(work.path() / "long.mp3"));
    EXPECT_EQ(status().state, 1);

    ASSERT_EQ(startExport(fixture(kShortModule), "short.wav"), 0);
    EXPECT_EQ(status().state, 0);
    // This export is allowed to finish, so the play that follows must keep its result for a later
    // status read.
    const QzExportStatus done = exportEnded();
    ASSERT_EQ(api().qz_engine_play(engine, fixture(kWav).c_str()), 0);
    const QzExportStatus kept = exportStatus();
    EXPECT_EQ(kept.running, 0);
    EXPECT_EQ(kept.failed, 0);
    EXPECT_EQ(kept.position, done.position);
    EXPECT_EQ(kept.duration, done.duration);
}

// The module's order list cut in two by an end marker gives two subsongs of different lengths.
std::filesystem::path writeSplitModule(const std::filesystem::path& folder) {
    // An IT file's order list follows its 0xC0-byte header, one byte per entry. Entry 6 becomes
    // the end marker 0xFF, which leaves entries 0 to 5 before the cut. at() throws if the file is
    // too short.
    auto bytes = test::readBytes(fixture(kPingus + "gd-matth.it"));
    bytes.at(0xC0 + 6) = 0xFF;
    test::writeBytes(folder / "split.it", bytes);
    return folder / "split.it";
}

TEST_F(ExportTest, ExportsTheChosenSubsongWithItsVoicesMuted) {
    // Replaces the fixture's engine with one at 8000 Hz, the rate by which the frame counts below
    // are divided. TearDown then destroys the new handle.
    api().qz_engine_destroy(engine);
    engine = api().qz_engine_create(8000);
    ASSERT_NE(engine, nullptr);
    const std::string module = writeSplitModule(work.path()).string();
    ASSERT_EQ(api().qz_engine_play(engine, module.c_str()), 0);
    const json info = trackInfo();
    ASSERT_EQ(info["subsongCount"], 2);
    const double firstDuration = info["duration"];
    const auto voices = static_cast<int32_t>(info["channels"].size());
    ASSERT_GE(voices, 2);

    // Subsongs out of range leave the one the decoder opens with.
    for (const int32_t subsong : {-1, 2}) {
        // With two subsongs the valid numbers are 0 and 1, so -1 and 2 lie just outside on either
        // side. The second pass may end the first one's export while it is still writing the same
        // file.
        ASSERT_EQ(startExport(module, "range.wav", subsong), 0);
        EXPECT_NEAR(exportStatus().duration, firstDuration, 0.001) << subsong;
    }

    // Exports the second subsong with the given voices muted, waits for the end and returns the
    // samples. An empty list is passed as a null pointer whatever the count, which lets a caller
    // pair null with a positive count.
    const auto exportWith = [&](const std::string& name, const std::vector<int32_t>& muted, int32_t count) {
        const auto output = work.path() / name;
        EXPECT_EQ(api().qz_engine_export(engine, module.c_str(), 1, output.c_str(), 0.0f,
                                         muted.empty() ? nullptr : muted.data(), count, nullptr, nullptr, nullptr),
                  0);
        const QzExportStatus s = exportEnded();
        EXPECT_EQ(s.failed, 0) << api().qz_engine_export_error(engine);
        EXPECT_NE(s.duration, firstDuration) << "the second subsong was exported";
        const test::WavFile wav = test::readWav(output);
        EXPECT_NEAR(static_cast<double>(wav.frames()) / 8000, s.duration, 0.2);
        return wav.samples;
    };
    const int32_t target = 1;
    // Starts with numbers that name no voice and must be ignored. With 4 voices, `others` becomes
    // -1, 4, 99, 0, 2, 3 and `all` becomes -1, 4, 99, 0, 1, 2, 3.
    std::vector<int32_t> others = {-1, voices, 99};
    std::vector<int32_t> all = others;
    for (int32_t i = 0; i < voices; ++i) {
        all.push_back(i);
        if (i != target) {
            others.push_back(i);
        }
    }
    const auto full = exportWith("full.wav", {}, 0);
    const auto nothing = exportWith("nothing.wav", {}, 3); // no list: nothing is muted
    const auto rest = exportWith("rest.wav", {target}, 1);
    const auto solo = exportWith("solo.wav", others, static_cast<int32_t>(others.size()));
    const auto silent = exportWith("silent.wav", all, static_cast<int32_t>(all.size()));
    EXPECT_EQ(exportWith("cut.wav", all, 0), full) << "a count of 0 reads no list";

    EXPECT_EQ(nothing, full);
    // Equal lengths are required before the loop indexes all four by the same i.
    ASSERT_EQ(rest.size(), full.size());
    ASSERT_EQ(solo.size(), full.size());
    ASSERT_EQ(silent.size(), full.size());
    int worst = 0;
    int soloPeak = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        // Voices add up in the mix, so the export without the voice plus the voice alone should
        // give the full one. Rounding each export separately leaves small differences: 1000 - 700
        // - 299 gives 1.
        worst = std::max(worst, std::abs(full[i] - rest[i] - solo[i]));
        soloPeak = std::max(soloPeak, std::abs(static_cast<int>(solo[i])));
        // An ASSERT, so that a voice left sounding stops at its first sample instead of reporting
        // thousands.
        ASSERT_EQ(silent[i], 0) << "sample " << i;
    }
    // Without this the sum check could pass on nothing: a silent solo and a `rest` equal to `full`
    // also leave a difference of 0.
    EXPECT_GT(soloPeak, 1000);
    EXPECT_LE(worst, 2) << "what the muted export lacks is exactly the voice alone";
}

} // namespace
} // namespace qz
