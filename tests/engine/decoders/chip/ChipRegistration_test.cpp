#include "core/BuiltinDecoders.h"

#include "ChipTestSupport.h"
#include "MdxFiles.h"
#include "S98Files.h"
#include "YmFiles.h"
#include "ZxModules.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qz {
namespace {

using test::fixture;
using test::sourceOf;

TEST(ChipRegistration, BackendsTakeTheirPlacesInTheFixedOrder) {
    DecoderRegistry registry;
    registerBuiltinDecoders(registry);
    const auto& factories = registry.factories();
    const auto place = [&](std::string_view id) {
        const auto found =
            std::find_if(factories.begin(), factories.end(), [&](const auto& f) { return f->name() == id; });
        EXPECT_NE(found, factories.end()) << id;
        return found - factories.begin();
    };
    EXPECT_LT(place("miniaudio"), place("xa"));
    EXPECT_LT(place("xa"), place("gme"));
    EXPECT_LT(place("gme"), place("sid"));
    EXPECT_LT(place("sid"), place("atariaudio"));
    EXPECT_LT(place("atariaudio"), place("ffmpeg"));
    EXPECT_LT(place("ffmpeg"), place("mdx"));
    EXPECT_LT(place("mdx"), place("s98"));
    EXPECT_LT(place("s98"), place("zxtune"));
    EXPECT_LT(place("zxtune"), place("88emu"));
    EXPECT_LT(place("88emu"), place("openmpt"));
    EXPECT_EQ(registry.find("xa")->description(), "XA ADPCM: l'audio in streaming dei CD della PlayStation");
    EXPECT_EQ(registry.find("gme")->description(),
              "game-music-emu: console (NSF, SPC, GBS, VGM/VGZ, HES, KSS, AY, SAP, GYM)");
    EXPECT_EQ(registry.find("sid")->description(), "libsidplayfp: Commodore 64 (PSID, RSID) con reSIDfp");
    EXPECT_EQ(registry.find("openmpt")->description(), "libopenmpt: moduli tracker (MOD, XM, S3M, IT, MED, OKT, ...)");
}

TEST(ChipRegistration, RealFilesReachTheirBackendAmongAllOthers) {
    DecoderRegistry registry;
    registerBuiltinDecoders(registry);
    const struct {
        const char* path;
        const char* backend;
    } cases[] = {
        {"tecnoballz-data/usr/share/games/tecnoballz/musics/high-score.mod", "openmpt"},
        {"vor/usr/share/vor/mph.xm", "openmpt"},
        {"pathogen/usr/share/pathogen/music.s3m", "openmpt"},
        {"pingus-data/usr/share/games/pingus/data/music/success_1.it", "openmpt"},
        {"gbsplay/usr/share/doc/gbsplay/examples/nightmode.gbs", "gme"},
    };
    for (const auto& c : cases) {
        const auto decoder = registry.open(sourceOf(fixture(c.path)), OutputSpec{});
        EXPECT_EQ(decoder->info().backend, c.backend) << c.path;
    }
}

TEST(ChipRegistration, MadeFilesReachTheirBackendAmongAllOthers) {
    DecoderRegistry registry;
    registerBuiltinDecoders(registry);
    test::YmTune tune;
    tune.frames.assign(10, test::toneFrame(284));
    test::S98Spec log;
    log.devices = {{1, 2000000}};
    log.stream.tone(0, 0, 284).wait(100).end();
    test::MdxSpec song;
    song.tracks[0].voice(1).note(40, 48);
    test::Pt3Spec pt3;
    pt3.patterns = {{test::withEnd(test::pt3Note(45, 0, 4)), test::pt3Rest(4), test::pt3Rest(4)}};
    pt3.order = {0};
    pt3.samples = {test::pt3ToneSample()};
    pt3.ornaments = {{0, 1, 0}};
    test::PsgStream psg;
    psg.tone(0, 252).interrupts(20);
    const struct {
        const char* name;
        test::Bytes bytes;
        const char* backend;
    } cases[] = {
        {"tune.ym", test::makeYm(tune), "atariaudio"},
        {"tune.ym", test::makeLha("tune.ym", test::makeYm(tune)), "atariaudio"},
        {"song.s98", test::makeS98(log), "s98"},
        {"SONG.MDX", test::makeMdx(song), "mdx"},
        {"song.pt3", test::makePt3(pt3), "zxtune"},
        {"song.ts", test::makeTurboSound(test::makePt3(pt3), test::makePt3(pt3)), "zxtune"},
        {"song.psg", psg.bytes, "zxtune"},
    };
    for (const auto& c : cases) {
        const auto decoder = registry.open(sourceOf(c.name, c.bytes), OutputSpec{});
        EXPECT_EQ(decoder->info().backend, c.backend) << c.name;
    }
}

} // namespace
} // namespace qz
