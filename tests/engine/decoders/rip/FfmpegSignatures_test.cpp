#include "decoders/rip/FfmpegSignatures.h"

#include "decoders/rip/FfmpegDecoder.h"

#include "FfmpegFixtures.h"
#include "engine/decoders/chip/ChipTestSupport.h"
#include "engine/library/ScanTree.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qz {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::FfmpegFiles;

constexpr std::size_t kProbeBytes = 262144;

// FFmpeg's own probe over the same bytes, without the quick look: what the backend answered before.
bool ffmpegNamesAContainer(const std::string& name, const Bytes& bytes) {
    return ffmpeg::probeContainer(test::sourceOf("/music/" + name, bytes)) != nullptr;
}

bool quickLook(const std::string& name, const Bytes& bytes) {
    return ffmpeg::mayBeAccepted({bytes.data(), std::min(bytes.size(), kProbeBytes)}, name);
}

// The backend's probe answers exactly as FFmpeg's full probe does, and the quick look never says no
// to what FFmpeg would take.
void expectSameAnswer(const std::string& name, const Bytes& bytes) {
    const bool accepted = ffmpegNamesAContainer(name, bytes);
    if (accepted) {
        EXPECT_TRUE(quickLook(name, bytes)) << name;
    }
    EXPECT_EQ(FfmpegDecoderFactory().probe(test::sourceOf("/music/" + name, bytes)), accepted ? 45 : 0) << name;
}

Bytes id3v2(std::uint32_t bodySize) {
    Bytes tag = {'I', 'D', '3', 3, 0, 0};
    for (int shift = 21; shift >= 0; shift -= 7) {
        tag.push_back(static_cast<std::uint8_t>((bodySize >> shift) & 0x7f));
    }
    return tag;
}

Bytes joined(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

Bytes withTag(const Bytes& bytes, std::uint32_t bodySize = 200) {
    Bytes tagged = id3v2(bodySize);
    tagged.resize(tagged.size() + bodySize, 0);
    return joined(tagged, bytes);
}

const char* const kMade[][2] = {
    {"aac.m4a", "aac"},        {"opus.webm", "libopus"}, {"opus.mka", "libopus"},  {"vorbis.ogg", "libvorbis"},
    {"wavpack.wv", "wavpack"}, {"tta.tta", "tta"},       {"pcm.aif", "pcm_s16be"}, {"pcm.caf", "pcm_s16le"},
    {"mulaw.au", "pcm_mulaw"}, {"wma2.wma", "wmav2"},    {"alac.m4b", "alac"},
};

TEST(FfmpegSignatures, EveryAcceptedContainerIsStillTakenAsIsTaggedRenamedAndCut) {
    std::vector<std::pair<std::string, Bytes>> files;
    for (const auto& [file, codec] : kMade) {
        files.emplace_back(file, test::readBytes(FfmpegFiles::instance().second(file, {"-c:a", codec})));
    }
    files.emplace_back("adts.aac",
                       test::readBytes(FfmpegFiles::instance().second("adts.aac", {"-c:a", "aac", "-f", "adts"})));
    for (const auto& [name, bytes] : files) {
        ASSERT_TRUE(ffmpegNamesAContainer(name, bytes)) << name;
        expectSameAnswer(name, bytes);
        expectSameAnswer(name, withTag(bytes));
        expectSameAnswer("renamed.bin", bytes);
        for (const std::size_t cut : {4, 12, 40, 300}) {
            expectSameAnswer(name, Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        }
    }
}

TEST(FfmpegSignatures, HandMadeStartsAgreeWithFfmpeg) {
    const Bytes filler = test::junk(4000, 7);
    const auto text = [](std::string_view value) { return Bytes(value.begin(), value.end()); };
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"a.ape", joined(text("MAC \x96\x0f"), filler)},
        {"a.tak", joined(text("tBaK"), filler)},
        {"a.mpc", joined(text("MP+\x07"), filler)},
        {"a.mpc", joined(text("MPCKSH\x10"), filler)},
        {"a.mp4", joined(Bytes{0, 0, 0, 16, 'f', 't', 'y', 'p', 'M', '4', 'A', ' ', 0, 0, 0, 0}, filler)},
        // A box too small to be one moves the walk on by four bytes, onto a "free" box.
        {"a.bin", joined(Bytes{0, 0, 0, 2, 0, 0, 0, 8, 'f', 'r', 'e', 'e'}, filler)},
        // A 64-bit box size that steps over the rest.
        {"a.bin", joined(Bytes{0, 0, 0, 1, 'x', 'x', 'x', 'x', 0, 0, 0, 0, 0, 0, 0x40, 0}, filler)},
        {"a.bin", joined(Bytes{0, 0, 0, 0, 'm', 'd', 'a', 't'}, filler)},
        {"a.ogg", text("OggS")},
        // A tag longer than FFmpeg ever reads leaves the name's extension to decide.
        {"long.m4a", joined(id3v2(3u << 20), test::junk(kProbeBytes, 3))},
        {"long.mp3", joined(id3v2(3u << 20), test::junk(kProbeBytes, 3))},
        {"long.aac", joined(id3v2(3u << 20), test::junk(kProbeBytes, 3))},
        // A tag that runs past the probed bytes but not that far caps every score.
        {"tagged.m4a", joined(id3v2(kProbeBytes), test::junk(kProbeBytes, 4))},
    };
    for (const auto& [name, bytes] : cases) {
        expectSameAnswer(name, bytes);
    }
    EXPECT_TRUE(quickLook("long.m4a", cases[9].second));
    EXPECT_FALSE(quickLook("long.mp3", cases[10].second));
    EXPECT_FALSE(quickLook("tagged.m4a", cases[12].second));
}

// ADTS frames of 16 bytes, each header's length field pointing at the next.
Bytes adtsFrames(int count) {
    Bytes frames;
    for (int i = 0; i < count; ++i) {
        const Bytes frame = {0xff, 0xf1, 0x50, 0x80, 0x02, 0x1f, 0xfc, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    return frames;
}

// Away from the start FFmpeg takes ADTS only after more than 100 frames in a row, each found where
// the one before says it ends; sync words strewn about without such a run do not count.
TEST(FfmpegSignatures, AdtsAwayFromTheStartNeedsARunOfFrames) {
    const Bytes lead = test::junk(100, 21);
    const Bytes run = joined(lead, adtsFrames(120));
    ASSERT_TRUE(ffmpegNamesAContainer("a.bin", run));
    expectSameAnswer("a.bin", run);

    // The same sync words, 200 of them, each followed by six bytes that are no frame's length.
    Bytes strewn = lead;
    for (int i = 0; i < 200; ++i) {
        const Bytes word = {0xff, 0xf1, 0x50, 0x80, 0x00, 0x00, 0x00};
        strewn.insert(strewn.end(), word.begin(), word.end());
        const Bytes gap = test::junk(30, static_cast<unsigned>(100 + i));
        strewn.insert(strewn.end(), gap.begin(), gap.end());
    }
    ASSERT_FALSE(ffmpegNamesAContainer("a.bin", strewn));
    expectSameAnswer("a.bin", strewn);
    EXPECT_FALSE(quickLook("a.bin", strewn));
}

// The quick look's worth: what a music folder mostly holds never reaches FFmpeg's full probe.
TEST(FfmpegSignatures, OtherFilesAreTurnedAwayWithoutFfmpeg) {
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"music.mod",
         test::readBytes(test::fixture("tecnoballz-data/usr/share/games/tecnoballz/musics/area2-game.mod"))},
        // Its samples hold 184 ADTS sync words, none of them in a run of frames.
        {"samples.mod",
         test::readBytes(test::fixture("tecnoballz-data/usr/share/games/tecnoballz/musics/tecnoballz.mod"))},
        {"music.s3m", test::readBytes(test::fixture("pathogen/usr/share/pathogen/music.s3m"))},
        {"song.mid",
         test::readBytes(test::fixture("openttd-openmsx/usr/share/games/openttd/baseset/openmsx/keep_on_rolling.mid"))},
        {"tune.gbs", test::readBytes(test::fixture("gbsplay/usr/share/doc/gbsplay/examples/nightmode.gbs"))},
        {"bounce.mp3", test::readBytes(test::fixture("basic256/usr/share/doc/basic256/examples/sound/bounce.mp3"))},
        {"sound.wav", test::readBytes(test::fixture("tecnoballz-data/usr/share/games/tecnoballz/sounds/ralarm.wav"))},
        {"picture.png",
         test::readBytes(test::fixture("tecnoballz-data/usr/share/games/tecnoballz/lores/paddles_1.png"))},
        {"page.html", test::textBytes("<!DOCTYPE html><html><body><p>free wide junk skip moov</p></body></html>")},
        {"junk.dat", test::junk(70000, 11)},
        {"fake.ogg", test::junk(5000, 12)},
        {"tagged.mp3", withTag(test::junk(9000, 13))},
    };
    for (const auto& [name, bytes] : files) {
        EXPECT_FALSE(quickLook(name, bytes)) << name;
        expectSameAnswer(name, bytes);
    }
}

} // namespace
} // namespace qz
