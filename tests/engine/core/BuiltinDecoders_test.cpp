#include "core/BuiltinDecoders.h"

#include "LibraryNames.h"
#include "core/DecoderRegistry.h"
#include "decoders/midi/FluidSynthDecoder.h"
#include "decoders/midi/UadeDecoder.h"
#include "support/XsfFiles.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace qz {
namespace {

bool loaded(const char* soname) {
    void* handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);
    return true;
}

// One note on one track.
std::vector<std::uint8_t> smallMidi() {
    return {'M', 'T', 'h', 'd', 0,  0, 0,    6,  0,   0,  0,    1,  0, 96, 'M',  'T',  'r',
            'k', 0,   0,   0,   12, 0, 0x90, 60, 100, 96, 0x80, 60, 0, 0,  0xFF, 0x2F, 0};
}

// 100 frames of 16-bit mono at 8000 Hz (the rate as an 80-bit float: 2^12 * 1.953125).
std::vector<std::uint8_t> smallAiff() {
    std::vector<std::uint8_t> bytes = {'F',  'O',  'R',  'M', 0, 0,  0, 0, 'A', 'I', 'F', 'F', 'C', 'O',
                                       'M',  'M',  0,    0,   0, 18, 0, 1, 0,   0,   0,   100, 0,   16,
                                       0x40, 0x0B, 0xFA, 0,   0, 0,  0, 0, 0,   0,   'S', 'S', 'N', 'D',
                                       0,    0,    0,    208, 0, 0,  0, 0, 0,   0,   0,   0};
    for (int i = 0; i < 100; ++i) {
        bytes.push_back(i % 20 < 10 ? 0x20 : 0xE0);
        bytes.push_back(0);
    }
    const auto formSize = static_cast<std::uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i) {
        bytes[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(formSize >> (24 - 8 * i));
    }
    return bytes;
}

// Runs in a process of its own: what earlier tests opened would otherwise already be loaded.
// Ends with 0, or with 1 after naming the first thing that went wrong.
int heavyLibrariesWaitForTheirBackends() {
    const auto fail = [](const char* what) {
        std::fprintf(stderr, "%s\n", what);
        return 1;
    };
    const char* ffmpeg[] = {kAvutilSoname, kSwresampleSoname, kAvcodecSoname, kAvformatSoname};
    const auto anyFfmpeg = [&] {
        return std::any_of(std::begin(ffmpeg), std::end(ffmpeg), [](const char* soname) { return loaded(soname); });
    };
    setSoundFont("/usr/share/sounds/sf2/default-GM.sf2");
    DecoderRegistry registry;
    registerBuiltinDecoders(registry);
    const SourceFile gsf{"tones.gsf", test::gbaTones(), {}};
    const SourceFile midi{"note.mid", smallMidi(), {}};
    const auto claims = [&](const SourceFile& source, std::string_view backend) {
        const std::vector<ProbeResult> results = registry.probe(source);
        return std::any_of(results.begin(), results.end(),
                           [&](const ProbeResult& result) { return result.factory->name() == backend; });
    };
    if (!claims(gsf, "gsf") || !claims(midi, "fluidsynth")) {
        return fail("a probe no longer claims its file");
    }
    if (anyFfmpeg() || loaded(kMgbaSoname) || loaded(kFluidSynthSoname) || loaded(kSdlSoname)) {
        return fail("a heavy library was opened before any backend needed it");
    }
    // FFmpeg's own probe needs FFmpeg: a file whose signature it may take opens it, and nothing else.
    if (!claims(SourceFile{"tone.aiff", smallAiff(), {}}, "ffmpeg") || !loaded(kAvformatSoname)) {
        return fail("the FFmpeg probe did not open FFmpeg");
    }
    if (loaded(kMgbaSoname) || loaded(kFluidSynthSoname) || loaded(kSdlSoname)) {
        return fail("FFmpeg's probe opened another backend's library");
    }
    if (registry.open(gsf, OutputSpec{48000})->info().backend != "gsf" || !loaded(kMgbaSoname)) {
        return fail("the GSF backend did not open mGBA");
    }
    if (registry.open(midi, OutputSpec{48000}, "fluidsynth")->info().backend != "fluidsynth" ||
        !loaded(kFluidSynthSoname)) {
        return fail("the FluidSynth backend did not open FluidSynth");
    }
    return 0;
}

TEST(BuiltinDecoders, HeavyLibrariesOpenOnlyWhenTheirBackendNeedsThem) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(heavyLibrariesWaitForTheirBackends()), testing::ExitedWithCode(0), "");
}

TEST(BuiltinDecoders, SoundFontIsForwardedAndReadBack) {
    EXPECT_EQ(soundFont(), "");
    setSoundFont("/music/Piano Set.full.sf2");
    EXPECT_EQ(soundFont(), "/music/Piano Set.full.sf2");
    EXPECT_EQ(fluidsynth::soundFont(), "/music/Piano Set.full.sf2");
    setSoundFont("/does/not/exist.sf2"); // not checked
    EXPECT_EQ(soundFont(), "/does/not/exist.sf2");
    setSoundFont("");
    EXPECT_EQ(soundFont(), "");
}

TEST(BuiltinDecoders, SoundFontIsSafeAcrossThreads) {
    const std::string a = "/a/" + std::string(200, 'a') + ".sf2";
    const std::string b = "/b/" + std::string(300, 'b') + ".sf2";
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            setSoundFont(i % 2 == 0 ? a : b);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const std::string seen = soundFont();
        EXPECT_TRUE(seen.empty() || seen == a || seen == b);
    }
    writer.join();
}

TEST(BuiltinDecoders, AmigaDataFolderIsReplacedByEachCall) {
    setUadeDataDirectory("/opt/quaverlark/uade-data");
    EXPECT_EQ(UadeDecoderFactory::dataDirectory(), "/opt/quaverlark/uade-data");
    setUadeDataDirectory("");
    EXPECT_EQ(UadeDecoderFactory::dataDirectory(), "");
}

// This build has no module emulation: the whole table is listed and nothing is available, whatever
// folders and preferences are given.
TEST(BuiltinDecoders, RolandDevicesListTheKitsTableUnavailable) {
    addRolandRomDirectory("/roms");
    setRolandDevice("SC-88Pro");
    const std::vector<RolandDevice> devices = rolandDevices();
    struct Expected {
        std::int32_t id;
        const char* name;
        bool la;
    };
    const Expected expected[] = {
        {4, "SC-55mkII", false},
        {2, "SC-88Pro", false},
        {1, "SC-88VL", false},
        {0, "SC-88", false},
        {3, "SC-8850", false},
        {5, "SC-55", false},
        {6, "SC-55st", false},
        {11, "SC-155mkII", false},
        {10, "SC-155", false},
        {7, "CM-300 / SCC-1", false},
        {16, "SCC-1A", false},
        {8, "SCB-55", false},
        {9, "RLP-3237", false},
        {15, "VE-GS Pro", false},
        {12, "XPGS / G-800", false},
        {13, "SC-8820 (experimental)", false},
        {21, "MT-32 1.x (experimental)", true},
        {18, "CM-32L (experimental)", true},
        {22, "MT-32 2.x (experimental)", true},
        {17, "CM-64 (experimental)", true},
        {23, "CM-32LN (experimental)", true},
    };
    ASSERT_EQ(devices.size(), std::size(expected));
    for (std::size_t i = 0; i < devices.size(); ++i) {
        EXPECT_EQ(devices[i].id, expected[i].id) << i;
        EXPECT_EQ(devices[i].name, expected[i].name) << i;
        EXPECT_EQ(devices[i].la, expected[i].la) << i;
        EXPECT_FALSE(devices[i].available) << i;
    }
    EXPECT_FALSE(chooseRolandDevice(false, "SC-88Pro", devices));
    EXPECT_FALSE(chooseRolandDevice(true, "", devices));
}

} // namespace
} // namespace qz
