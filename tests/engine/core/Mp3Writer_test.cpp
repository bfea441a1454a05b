/*
 * Writes short MP3 files from a generated tone and inspects the bytes on disk. Helpers decode the
 * size of the leading tag, which gives the place where the audio starts, and search byte ranges
 * for frame names. The normal order is construct, write, finish; other tests leave out finish,
 * feed samples that are not finite, or make the file system refuse the data. The conversion of tag
 * texts is checked on its own.
 */
#include "core/Mp3Writer.h"

#include "support/FileSizeLimit.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qz {
namespace {

using Units = std::vector<unsigned short>;

TEST(Mp3Writer, TagTextsBecomeMarkedUtf16) {
    struct Case {
        std::string in;
        Units out;
    };
    // A non-empty text starts with the byte order mark 0xFEFF and ends with a zero unit, while an
    // empty one gives no units at all. Code points above 0xFFFF become a surrogate pair: F0 9F 98
    // 80 is 0x1F600, less 0x10000 leaves 0xF600, whose upper ten bits give D83D and lower ten
    // DE00. For C3 41 the low six bits of 0x41 are taken unchecked: 3 * 64 + 1 = 0xC1.
    const Case cases[] = {
        {"", {}},
        {"Ab", {0xFEFF, 0x41, 0x62, 0}},
        {"\xC3\x89t\xC3\xA9", {0xFEFF, 0x00C9, 0x0074, 0x00E9, 0}},
        {"\xE2\x82\xAC", {0xFEFF, 0x20AC, 0}},
        {"\xF0\x9F\x98\x80", {0xFEFF, 0xD83D, 0xDE00, 0}},
        {"A\xC3", {0xFEFF, 0x0041, 0}},    // a cut sequence is dropped
        {"\xE2\x82", {0xFEFF, 0}},         // even when it is all there is
        {"\x80", {0xFEFF, 0x0080, 0}},     // a stray continuation byte stands for itself
        {"\xC3\x41", {0xFEFF, 0x00C1, 0}}, // continuation bytes are not checked
        {"\xF0\x90\x80\x80", {0xFEFF, 0xD800, 0xDC00, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(mp3TagText(c.in), c.out);
    }
}

// Interleaved stereo with the same 440 Hz sine at half scale on both sides; the result holds two
// floats per frame.
std::vector<float> tone(std::uint64_t frames, std::int32_t rate) {
    std::vector<float> out(2 * frames);
    for (std::uint64_t i = 0; i < frames; ++i) {
        out[2 * i] = out[2 * i + 1] = 0.5f * std::sin(2 * static_cast<float>(M_PI) * 440 * i / rate);
    }
    return out;
}

// ID3v2 stores its size in four bytes of seven bits each, highest first: 0, 0, 2, 1 means 2 * 128
// + 1 = 257. The caller makes sure that four bytes exist at the position.
std::uint32_t synchsafe(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] << 21 | bytes[at + 1] << 14 | bytes[at + 2] << 7 | bytes[at + 3];
}

// Looks in the half-open range from..to, which must lie inside the vector; a match that runs past
// the end of the range does not count.
bool holds(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to, const std::string& text) {
    return std::search(bytes.begin() + from, bytes.begin() + to, text.begin(), text.end()) != bytes.begin() + to;
}

// An ID3v2 tag, the audio starting with LAME's information frame, and an ID3v1 tag at the end.
TEST(Mp3Writer, LaysOutTagsAudioAndTheInformationFrame) {
    test::TempDir dir;
    const auto path = dir.path() / "a.mp3";
    const auto frames = tone(48000, 48000);
    {
        Mp3Writer writer(path, 48000, {"Titolo", "", "Album"});
        writer.write(frames.data(), 48000); // more than one block in one call
        writer.finish();
        writer.finish(); // a second call changes nothing
    }
    const auto bytes = test::readBytes(path);
    // Keeps the accesses to the ten-byte header and to the last 128 bytes inside the vector.
    ASSERT_GT(bytes.size(), 10u + 128);
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "ID3");
    // The size field sits at bytes 6 to 9 and leaves out the ten bytes of the header itself, so
    // they are added back.
    const std::size_t audio = 10 + synchsafe(bytes, 6);
    ASSERT_LT(audio, bytes.size());
    EXPECT_TRUE(holds(bytes, 0, audio, "TIT2"));
    EXPECT_TRUE(holds(bytes, 0, audio, "TALB"));
    EXPECT_TRUE(holds(bytes, 0, audio, "TSSE"));
    EXPECT_FALSE(holds(bytes, 0, audio, "TPE1")) << "an empty artist sets no frame";

    EXPECT_EQ(bytes[audio], 0xFF);
    // An MPEG frame header opens with eleven set bits: all of the first byte and the top three of
    // the second.
    EXPECT_EQ(bytes[audio + 1] & 0xE0, 0xE0) << "a frame header at the audio start";
    // The information frame comes first in the audio, so a short window is enough; it is cut to
    // the file's size for short files.
    const std::size_t frameEnd = std::min(bytes.size(), audio + 1000);
    EXPECT_TRUE(holds(bytes, audio, frameEnd, "Xing")) << "the information frame was rewritten";
    EXPECT_TRUE(holds(bytes, audio, frameEnd, "LAME"));
    // An ID3v1 tag is exactly the last 128 bytes and begins with these three letters.
    EXPECT_EQ(std::string(bytes.end() - 128, bytes.end() - 125), "TAG");
}

TEST(Mp3Writer, OnlyTheTsseFrameWithoutTexts) {
    test::TempDir dir;
    const auto path = dir.path() / "b.mp3";
    {
        Mp3Writer writer(path, 44100, {});
        writer.finish();
    }
    const auto bytes = test::readBytes(path);
    const std::size_t audio = 10 + synchsafe(bytes, 6);
    EXPECT_TRUE(holds(bytes, 0, audio, "TSSE"));
    for (const char* id : {"TIT2", "TPE1", "TALB"}) {
        EXPECT_FALSE(holds(bytes, 0, audio, id)) << id;
    }
}

TEST(Mp3Writer, NonFiniteSamplesAreEncodedInsteadOfStoppingTheProcess) {
    test::TempDir dir;
    auto frames = tone(4096, 48000);
    // Samples are interleaved, so index 100 is the left side of frame 50, 201 the right side of
    // frame 100 and 302 the left side of frame 151.
    frames[100] = std::numeric_limits<float>::quiet_NaN();
    frames[201] = std::numeric_limits<float>::infinity();
    frames[302] = -std::numeric_limits<float>::infinity();
    Mp3Writer writer(dir.path() / "c.mp3", 48000, {});
    for (int i = 0; i < 20; ++i) {
        writer.write(frames.data(), 4096);
    }
    writer.finish();
    EXPECT_GT(std::filesystem::file_size(dir.path() / "c.mp3"), 1000u);
}

TEST(Mp3Writer, AnUnfinishedWriterLeavesTheAudioWithoutTheEnd) {
    test::TempDir dir;
    const auto path = dir.path() / "d.mp3";
    const auto frames = tone(48000, 48000);
    {
        // The writer leaves this scope without finish(), so the file is read only after the
        // destructor has run.
        Mp3Writer writer(path, 48000, {"T", "A", "B"});
        writer.write(frames.data(), 48000);
    }
    const auto bytes = test::readBytes(path);
    const std::size_t audio = 10 + synchsafe(bytes, 6);
    // Also guarantees that the 1000-byte window searched below lies inside the file.
    ASSERT_GT(bytes.size(), audio + 1000);
    EXPECT_FALSE(holds(bytes, audio, audio + 1000, "LAME")) << "the information frame was never written";
    EXPECT_NE(std::string(bytes.end() - 128, bytes.end() - 125), "TAG");
}

TEST(Mp3Writer, ReportsEachFailureWithItsMessage) {
    test::TempDir dir;
    const auto missing = dir.path() / "no" / "f.mp3";
    try {
        Mp3Writer writer(missing, 48000, {});
        FAIL() << "created a file in a missing folder";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), "impossibile creare " + missing.string());
    }

    const auto frames = tone(4096, 48000);
    {
        test::FileSizeLimit limit(2000);
        // A tag larger than the stream's buffer goes to the file at once and meets the limit.
        const std::string longTitle(20000, 'x');
        try {
            Mp3Writer writer(dir.path() / "g.mp3", 48000, {longTitle, "", ""});
            FAIL() << "the tag went through";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "errore di scrittura del file MP3");
        }
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "g.mp3")) << "a writer that never came to be leaves nothing";

        // With no texts the tag is small, so construction must succeed under the same limit; it
        // stands outside the try so that a failure here is not mistaken for the expected one.
        Mp3Writer writer(dir.path() / "h.mp3", 48000, {});
        try {
            // 409600 frames are over eight seconds of audio, far beyond 2000 bytes. Buffering may
            // delay the error, so any write or the final finish() may be the one that throws.
            for (int i = 0; i < 100; ++i) {
                writer.write(frames.data(), 4096);
            }
            writer.finish();
            FAIL() << "a file cut short was reported complete";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "errore di scrittura del file MP3");
        }
    }
}

} // namespace
} // namespace qz
