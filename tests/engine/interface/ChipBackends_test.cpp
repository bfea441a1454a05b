#include "EngineApi.h"

#include "engine/decoders/chip/ChipFiles.h"
#include "engine/decoders/chip/MdxFiles.h"
#include "engine/decoders/chip/S98Files.h"
#include "engine/decoders/chip/YmFiles.h"
#include "engine/decoders/chip/ZxModules.h"

#include <cmath>

namespace qz {
namespace {

using test::api;
using test::fixture;
using test::InterfaceTest;

struct ChipCase {
    const char* backend;
    std::string file;
    std::vector<std::string> channels;
};

class ChipBackends : public InterfaceTest {
protected:
    // The file of a case, copied from the fixtures or made by the test.
    std::filesystem::path place(const std::string& backend) {
        if (backend == "openmpt") {
            return copy("tecnoballz-data/usr/share/games/tecnoballz/musics/high-score.mod", "high-score.mod");
        }
        if (backend == "gme") {
            return copy("gbsplay/usr/share/doc/gbsplay/examples/nightmode.gbs", "nightmode.gbs");
        }
        if (backend == "atariaudio") {
            test::YmTune tune;
            tune.frames.assign(300, test::toneFrame(284, 189, 126));
            const std::filesystem::path path = work.path() / "chord.ym";
            test::writeBytes(path, test::makeLha("chord.ym", test::makeYm(tune)));
            return path;
        }
        if (backend == "s98") {
            test::S98Spec log;
            log.devices = {{1, 2000000}};
            log.stream.tone(0, 0, 284, 0x38).tone(0, 1, 189, 0x38).tone(0, 2, 126, 0x38).wait(6000).end();
            const std::filesystem::path path = work.path() / "chord.s98";
            test::writeBytes(path, test::makeS98(log));
            return path;
        }
        if (backend == "mdx") {
            test::writeBytes(work.path() / "bank.pdx", test::makePdx({test::adpcmSine(1000, 15625, 0.6)}));
            test::MdxSpec song;
            song.pdx = "bank";
            song.tracks[0].voice(1).loopPoint().note(40, 200).end();
            song.tracks[8].loopPoint().volume(15).note(0, 48).end();
            const std::filesystem::path path = work.path() / "song.mdx";
            test::writeBytes(path, test::makeMdx(song));
            return path;
        }
        if (backend == "zxtune") {
            test::Pt3Spec spec;
            spec.patterns = {
                {test::withEnd(test::pt3Note(45, 0, 64)), test::pt3Note(52, 0, 64), test::pt3Note(57, 0, 64)}};
            spec.order = {0};
            spec.samples = {test::pt3ToneSample()};
            spec.ornaments = {{0, 1, 0}};
            const std::filesystem::path path = work.path() / "chord.pt3";
            test::writeBytes(path, test::makePt3(spec));
            return path;
        }
        const std::filesystem::path path = work.path() / (backend == "sid" ? "tone.sid" : "voice.xa");
        if (backend == "sid") {
            test::writeBytes(path, test::makePsid({{{0xD400, 0, test::sidFrequency(440)},
                                                    {0xD400, 7, test::sidFrequency(660)},
                                                    {0xD400, 14, test::sidFrequency(880)}}}));
        } else {
            test::writeBytes(path, test::concat(test::xaSectors(60, {.maxShift = 8})));
        }
        return path;
    }

    // Waits until another stretch of sound has gone through the output, ring included.
    bool heardMore(double seconds) {
        const double from = status().position;
        return eventually([&] { return status().position > from + seconds; });
    }
};

TEST_F(ChipBackends, EachPlaysReportsItsChannelsAndMutesThem) {
    const ChipCase cases[] = {
        {"openmpt", "high-score.mod", {"", "", "", ""}},
        {"gme", "nightmode.gbs", {"Square 1", "Square 2", "Wave", "Noise"}},
        {"sid", "tone.sid", {"Voce 1", "Voce 2", "Voce 3"}},
        {"xa", "voice.xa", {}},
        {"atariaudio", "chord.ym", {"Voce A", "Voce B", "Voce C"}},
        {"s98", "chord.s98", {"SSG 1", "SSG 2", "SSG 3"}},
        {"mdx", "song.mdx", {"FM A", "FM B", "FM C", "FM D", "FM E", "FM F", "FM G", "FM H", "PCM P"}},
        {"zxtune", "chord.pt3", {"A", "B", "C"}},
    };
    for (const ChipCase& c : cases) {
        SCOPED_TRACE(c.backend);
        const std::filesystem::path path = place(c.backend);
        ASSERT_EQ(api().qz_engine_play(engine, path.c_str()), 0) << api().qz_engine_last_error(engine);
        const nlohmann::json info = trackInfo();
        EXPECT_EQ(info["file"], c.file);
        EXPECT_EQ(info["backend"], c.backend);
        EXPECT_EQ(info["channels"].get<std::vector<std::string>>(), c.channels);
        EXPECT_EQ(status().state, 1);

        ASSERT_TRUE(heardMore(0.4));
        EXPECT_GT(recentPeak(), 0.01);

        // Every channel muted; an index past the list (the only one a file without channels gets)
        // is ignored.
        for (std::size_t i = 0; i <= c.channels.size(); ++i) {
            api().qz_engine_set_channel_muted(engine, static_cast<std::int32_t>(i), 1);
        }
        // The SID's output filter takes most of a second to settle after its voices stop.
        ASSERT_TRUE(heardMore(1.2));
        if (c.channels.empty()) {
            EXPECT_GT(recentPeak(), 0.01);
        } else {
            EXPECT_LT(recentPeak(), 0.005);
        }
        api().qz_engine_stop(engine);
    }
}

} // namespace
} // namespace qz
