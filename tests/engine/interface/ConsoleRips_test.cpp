// Console rips driven through the loaded library as the application drives them.
#include "EngineApi.h"

#include "engine/decoders/chip/AyFiles.h"
#include "engine/decoders/chip/SndhFiles.h"
#include "support/CrossAssembler.h"
#include "support/QsfFiles.h"
#include "support/WavFile.h"

#include <cstdlib>

#include "support/XsfFiles.h"
#include <sys/wait.h>

namespace qz {
namespace {

using test::api;
using test::InterfaceTest;

struct Exported {
    QzExportStatus status{};
    std::string error;
};

class ConsoleRips : public InterfaceTest {
protected:
    // Exports on a second engine, as a second handle of the application would, while the test's
    // engine plays; the export's status and error once it has ended.
    Exported exportOnTheSide(const std::filesystem::path& file, const std::filesystem::path& output) {
        Engine* side = api().qz_engine_create(48000);
        Exported exported;
        EXPECT_EQ(
            api().qz_engine_export(side, file.c_str(), -1, output.c_str(), 0.0f, nullptr, 0, nullptr, nullptr, nullptr),
            0)
            << api().qz_engine_last_error(side);
        EXPECT_TRUE(eventually([&] {
            api().qz_engine_export_status(side, &exported.status);
            return exported.status.running == 0;
        }));
        exported.error = api().qz_engine_export_error(side);
        api().qz_engine_destroy(side);
        return exported;
    }
};

// Each PlayStation rip runs in a process of its own: one plays while another is exported.
TEST_F(ConsoleRips, PlayStationRipsPlayAndExportAtOnce) {
    const std::filesystem::path first = work.path() / "first.psf";
    const std::filesystem::path second = work.path() / "second.minipsf";
    test::writeBytes(first, test::psxTone("title=First\nlength=1\nfade=0.5\n"));
    test::writeBytes(work.path() / "tone.psflib", test::psxTone());
    test::writeBytes(second, test::makeXsf(0x01, test::psxExe({0x00, 0x08}, 0x80010000, 0x80010100),
                                           "_lib=tone.psflib\ntitle=Second\n"));

    ASSERT_EQ(api().qz_engine_play(engine, second.c_str()), 0) << api().qz_engine_last_error(engine);
    const nlohmann::json info = trackInfo();
    EXPECT_EQ(info["backend"], "psf");
    EXPECT_EQ(info["format"], "MiniPSF");
    EXPECT_EQ(info["player"], "UPSE");
    EXPECT_EQ(info["channels"], nlohmann::json::array());
    ASSERT_TRUE(eventually([&] { return status().position > 0.2; }));

    const std::filesystem::path output = work.path() / "first.wav";
    const Exported exported = exportOnTheSide(first, output);
    EXPECT_EQ(exported.status.failed, 0) << exported.error;
    EXPECT_EQ(test::readWav(output).frames(), 72000u); // 1.5 s at 48 kHz
    const double position = status().position;
    EXPECT_TRUE(eventually([&] { return status().position > position + 0.2; })) << "playback stopped";
    EXPECT_EQ(status().state, 1);
}

// A program that crashes the emulator ends its own track with a message and nothing else: at once,
// the play call fails; later, the track ends and the next plays; in an export, the export fails
// while playback goes on.
TEST_F(ConsoleRips, AProgramThatCrashesTheEmulatorEndsOnlyItsOwnTrack) {
    constexpr char crash[] = "li $t0, 0xBFC00000\n jr $t0\n nop\n";
    const std::filesystem::path atOnce = work.path() / "at-once.psf";
    const std::filesystem::path later = work.path() / "later.psf";
    const std::filesystem::path tone = work.path() / "tone.psf";
    test::writeBytes(atOnce, test::makeXsf(0x01, test::psxExe(test::assembleMips(crash))));
    // A few million turns of a loop first: some tenths of a second of silence.
    test::writeBytes(later, test::makeXsf(0x01, test::psxExe(test::assembleMips(
                                                    std::string("li $t1, 5000000\n"
                                                                "wait: addiu $t1, $t1, -1\n bnez $t1, wait\n nop\n") +
                                                    crash))));
    test::writeBytes(tone, test::psxTone("length=2\nfade=0\n"));

    EXPECT_EQ(api().qz_engine_play(engine, atOnce.c_str()), -1);
    EXPECT_STREQ(api().qz_engine_last_error(engine), "l'emulatore PlayStation si è interrotto");
    ASSERT_EQ(api().qz_engine_play(engine, later.c_str()), 0) << api().qz_engine_last_error(engine);
    ASSERT_TRUE(eventually([&] { return status().state == 3; }));
    EXPECT_GT(status().position, 0.1);
    ASSERT_EQ(api().qz_engine_play(engine, tone.c_str()), 0) << api().qz_engine_last_error(engine);
    ASSERT_TRUE(eventually([&] { return status().position > 0.3; }));

    const Exported exported = exportOnTheSide(later, work.path() / "later.wav");
    EXPECT_EQ(exported.status.failed, 1);
    EXPECT_EQ(exported.error, "l'emulatore PlayStation si è interrotto");
    const double position = status().position;
    EXPECT_TRUE(eventually([&] { return status().position > position + 0.2; })) << "playback stopped";
    EXPECT_EQ(status().state, 1);
}

// A hostile program of each of the other backends that run a rip's machine code, played through the
// engine as the application plays it: its track ends by itself, and the next file, played after it,
// is heard.
TEST_F(ConsoleRips, AHostileProgramOfEachRipBackendEndsOnlyItsOwnTrack) {
    const struct {
        const char* backend;
        const char* name;
        std::vector<std::uint8_t> hostile;
        std::vector<std::uint8_t> next;
    } cases[] = {
        {"gsf", "jump.gsf",
         test::makeXsf(
             0x22, test::gsfSection(0x08000000, 0x08000000, test::assembleArm("ldr r0, =0xDEAD0000\n bx r0\n .pool\n")),
             "length=1\nfade=0\n"),
         test::gbaTones()},
        {"qsf", "loop.qsf",
         test::makeXsf(0x41,
                       test::joined({test::qsfRecord("Z80", 0, {0xF3, 0x18, 0xFE}), // DI; JR $
                                     test::qsfRecord("SMP", 0, test::QsfTones().samples)}),
                       "length=1\nfade=0\n"),
         test::qsfTones()},
        // Half a second of replay calls first, then a jump to 0xDEAD0000.
        {"atariaudio", "jump.sndh",
         test::makeSndh({" .asciz \"TC50\"\n", "",
                         " lea calls(%pc),%a1\n addq.w #1,(%a1)\n cmp.w #25,(%a1)\n bne.s 1f\n"
                         " move.l #0xDEAD0000,%a0\n jmp (%a0)\n1:",
                         "calls: .short 0\n"}),
         test::makeSndh(test::toneReplay("TC50"))},
        // IM 1; EI; JR $, with RST 38h after the EI of the interrupt routine: an interrupt storm.
        {"gme", "storm.ay",
         test::makeAy({{0x8000, {0xED, 0x56, 0xFB, 0x18, 0xFE}}, {0x8100, {0xC9}}, {0x0039, {0xFF}}}, 0x8000, 0x8100,
                      50),
         test::ayTone()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path hostile = work.path() / c.name;
        const std::filesystem::path next = work.path() / ("next-" + std::string(c.name));
        test::writeBytes(hostile, c.hostile);
        test::writeBytes(next, c.next);
        ASSERT_EQ(api().qz_engine_play(engine, hostile.c_str()), 0) << api().qz_engine_last_error(engine);
        EXPECT_EQ(trackInfo()["backend"], c.backend);
        EXPECT_TRUE(eventually([&] { return status().state == 3; })) << "the track did not end";
        ASSERT_EQ(api().qz_engine_play(engine, next.c_str()), 0) << api().qz_engine_last_error(engine);
        EXPECT_TRUE(eventually([&] { return status().position > 0.5; })) << "the next file does not play";
        EXPECT_EQ(status().state, 1);
        EXPECT_GT(recentPeak(), 0.05) << "the next file is not heard";
    }
}

// The engine finds its PlayStation host beside itself in an installed copy as in the build's bin/
// (where every other test here plays); without it, a PSF fails with a message.
TEST_F(ConsoleRips, TheInstalledEngineFindsItsPlayStationHostBesideIt) {
    const std::filesystem::path prefix = work.path() / "prefix";
    const std::string install = std::string("'") + QZ_CMAKE + "' --install '" + QZ_BUILD_DIR + "' --prefix '" +
                                prefix.string() + "' --component engine >/dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;
    const std::filesystem::path home = prefix / "lib" / "quaverlark";
    const std::filesystem::path tone = work.path() / "tone.psf";
    test::writeBytes(tone, test::psxTone());
    const std::filesystem::path errors = work.path() / "errors.txt";
    const auto playThrough = [&](const std::filesystem::path& library) {
        const std::string command = std::string("'") + QZ_PLAY_CHILD + "' '" + library.string() + "' '" +
                                    tone.string() + "' 2>'" + errors.string() + "'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    EXPECT_EQ(playThrough(home / "libquaverlark.so"), 0);
    std::filesystem::remove(home / "quaverlark-psf-host");
    EXPECT_EQ(playThrough(home / "libquaverlark.so"), 1);
    const std::vector<std::uint8_t> said = test::readBytes(errors);
    EXPECT_EQ(std::string(said.begin(), said.end()), "impossibile avviare l'emulatore PlayStation\n");
}

} // namespace
} // namespace qz
