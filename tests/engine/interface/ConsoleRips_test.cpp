// Console rips driven through the loaded library as the application drives them.
#include "EngineApi.h"

#include "support/WavFile.h"
#include "support/XsfFiles.h"

namespace qz {
namespace {

using test::api;
using test::InterfaceTest;

// UPSE runs one PlayStation rip in the whole process. The engine hands it from one track to the
// next, and from playback to an export, because each call lets go of the previous decoder first.
TEST_F(InterfaceTest, PlayStationRipsTakeTurnsAtTheOnlyEmulator) {
    const std::filesystem::path first = work.path() / "first.psf";
    const std::filesystem::path second = work.path() / "second.minipsf";
    test::writeBytes(first, test::psxTone("title=First\nlength=1\nfade=0.5\n"));
    test::writeBytes(work.path() / "tone.psflib", test::psxTone());
    test::writeBytes(second, test::makeXsf(0x01, test::psxExe({0x00, 0x08}, 0x80010000, 0x80010100),
                                           "_lib=tone.psflib\ntitle=Second\n"));

    ASSERT_EQ(api().qz_engine_play(engine, first.c_str()), 0) << api().qz_engine_last_error(engine);
    EXPECT_EQ(trackInfo()["title"], "First");
    ASSERT_TRUE(eventually([&] { return status().position > 0.2; }));
    ASSERT_EQ(api().qz_engine_play(engine, second.c_str()), 0) << api().qz_engine_last_error(engine);
    const nlohmann::json info = trackInfo();
    EXPECT_EQ(info["backend"], "psf");
    EXPECT_EQ(info["format"], "MiniPSF");
    EXPECT_EQ(info["player"], "UPSE");
    EXPECT_EQ(info["channels"], nlohmann::json::array());
    ASSERT_TRUE(eventually([&] { return status().position > 0.2; }));

    const std::filesystem::path output = work.path() / "first.wav";
    ASSERT_EQ(
        api().qz_engine_export(engine, first.c_str(), -1, output.c_str(), 0.0f, nullptr, 0, nullptr, nullptr, nullptr),
        0)
        << api().qz_engine_last_error(engine);
    QzExportStatus exported{};
    ASSERT_TRUE(eventually([&] {
        api().qz_engine_export_status(engine, &exported);
        return exported.running == 0;
    }));
    EXPECT_EQ(exported.failed, 0) << api().qz_engine_export_error(engine);
    EXPECT_EQ(test::readWav(output).frames(), 72000u); // 1.5 s at 48 kHz
}

} // namespace
} // namespace qz
