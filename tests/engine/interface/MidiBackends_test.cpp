#include "EngineApi.h"

#include <algorithm>
#include <cmath>

namespace qz {
namespace {

using nlohmann::json;
using test::api;
using test::InterfaceTest;

const std::string kDefaultSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";
const std::string kMidi = "openttd-openmsx/usr/share/games/openttd/baseset/openmsx/tttheme2.mid";

class MidiBackends : public InterfaceTest {
protected:
    void TearDown() override {
        api().qz_set_soundfont(nullptr);
        InterfaceTest::TearDown();
    }

    // The loudest sample the scope shows at 30 s into the song, past its quiet opening; 0 when the
    // song never gets there.
    float peakPastTheOpening() {
        api().qz_engine_seek(engine, 30.0);
        if (!eventually([&] { return status().position > 30.5; })) {
            return 0;
        }
        std::vector<float> frames(2 * 4800);
        const std::int32_t got = api().qz_engine_scope(engine, frames.data(), 4800);
        float peak = 0;
        for (std::int32_t i = 0; i < 2 * got; ++i) {
            peak = std::max(peak, std::abs(frames[static_cast<std::size_t>(i)]));
        }
        return peak;
    }
};

TEST_F(MidiBackends, RealFilePlaysOnTheDefaultSoundFont) {
    api().qz_set_soundfont(kDefaultSoundFont.c_str());
    EXPECT_EQ(api().qz_engine_soundfont(engine), kDefaultSoundFont);
    const auto path = copy(kMidi, "tttheme2.mid");
    ASSERT_EQ(api().qz_engine_play(engine, path.c_str()), 0) << api().qz_engine_last_error(engine);
    const json info = trackInfo();
    EXPECT_EQ(info["backend"], "fluidsynth");
    EXPECT_EQ(info["format"], "MIDI");
    EXPECT_EQ(info["player"], "SoundFont default-GM");
    EXPECT_EQ(info["platform"], "pc");
    EXPECT_EQ(info["channels"].size(), 16u);
    EXPECT_EQ(info["channels"][9], "Canale 10 · batteria");

    EXPECT_GT(peakPastTheOpening(), 0.01f);
}

// Without a usable SoundFont (none set, or a setting that names no file, as a default SoundFont
// missing on the machine does), the emulated OPL3 chips play and export the file.
TEST_F(MidiBackends, WithoutASoundFontMidiPlaysOnTheOplChips) {
    const auto path = copy(kMidi, "tttheme2.mid");
    const std::string missing = (work.path() / "soundfonts" / "default.sf2").string();
    for (const char* soundFont : {static_cast<const char*>(nullptr), missing.c_str(), work.path().c_str()}) {
        SCOPED_TRACE(soundFont ? soundFont : "none");
        api().qz_set_soundfont(soundFont);
        ASSERT_EQ(api().qz_engine_play(engine, path.c_str()), 0) << api().qz_engine_last_error(engine);
        const json info = trackInfo();
        EXPECT_EQ(info["backend"], "adlmidi");
        EXPECT_EQ(info["player"], "Nuked OPL3, banco GENMIDI di freedm.wad");
        EXPECT_EQ(info["channels"].size(), 16u);
        EXPECT_GT(peakPastTheOpening(), 0.01f);
        const auto out = work.path() / "out.wav";
        ASSERT_EQ(
            api().qz_engine_export(engine, path.c_str(), 0, out.c_str(), 0.0f, nullptr, 0, nullptr, nullptr, nullptr),
            0)
            << api().qz_engine_last_error(engine);
        api().qz_engine_export_cancel(engine);
        ASSERT_TRUE(eventually([&] {
            QzExportStatus s{};
            api().qz_engine_export_status(engine, &s);
            return s.running == 0;
        }));
    }
}

// A SoundFont that looks like one but cannot be loaded fails the play and the export that need it,
// with the backend's message as their last error.
TEST_F(MidiBackends, UnreadableSoundFontFailsThePlayAndTheExport) {
    const auto broken = write("broken.sf2", std::string("RIFF\x04\0\0\0sfbk", 12));
    api().qz_set_soundfont(broken.c_str());
    const auto path = copy(kMidi, "tttheme2.mid");
    const std::string message = "fluidsynth: SoundFont illeggibile: " + broken.string();
    EXPECT_EQ(api().qz_engine_play(engine, path.c_str()), -1);
    EXPECT_EQ(api().qz_engine_last_error(engine), message);
    EXPECT_EQ(status().state, 0);
    const auto out = work.path() / "out.wav";
    EXPECT_EQ(api().qz_engine_export(engine, path.c_str(), 0, out.c_str(), 0.0f, nullptr, 0, nullptr, nullptr, nullptr),
              -1);
    EXPECT_EQ(api().qz_engine_last_error(engine), message);
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Without an emulation of the modules, every module of the kit is listed and none is available,
// whatever folders and preferences the application passes.
TEST_F(MidiBackends, RolandModulesAreListedUnavailable) {
    api().qz_add_roland_rom_dir(work.path().c_str());
    api().qz_set_roland_device("SC-88Pro");
    const std::vector<std::string> gs = {"SC-55mkII", "SC-88Pro",       "SC-88VL",      "SC-88",
                                         "SC-8850",   "SC-55",          "SC-55st",      "SC-155mkII",
                                         "SC-155",    "CM-300 / SCC-1", "SCC-1A",       "SCB-55",
                                         "RLP-3237",  "VE-GS Pro",      "XPGS / G-800", "SC-8820 (experimental)"};
    const std::vector<std::string> la = {"MT-32 1.x (experimental)", "CM-32L (experimental)",
                                         "MT-32 2.x (experimental)", "CM-64 (experimental)", "CM-32LN (experimental)"};
    std::string expected;
    for (const auto& [names, family] : {std::pair{&gs, "gs"}, std::pair{&la, "la"}}) {
        for (const std::string& name : *names) {
            expected += std::string(expected.empty() ? "[" : ",") + "{\"name\":\"" + name + "\",\"family\":\"" +
                        family + "\",\"available\":false}";
        }
    }
    EXPECT_EQ(api().qz_engine_roland_devices(engine), expected + "]");
    EXPECT_EQ(api().qz_can_emulate_roland(), 0) << "listed, but none can ever play";
    api().qz_set_roland_device(nullptr);
}

} // namespace
} // namespace qz
