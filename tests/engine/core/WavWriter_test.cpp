/*
 * Writes short WAV files into a temporary folder and reads them back to check the samples, the
 * frame count, the rate and the error messages. A writer takes interleaved stereo through write()
 * and is completed by finish() or, failing that, by its destructor, so most tests keep it in an
 * inner scope that ends before the file is read. The failure cases use a missing folder and a
 * limit on the file size.
 */
#include "core/WavWriter.h"

#include "support/FileSizeLimit.h"
#include "support/WavFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qz {
namespace {

using test::readWav;

TEST(WavWriter, QuantisesEverySampleToSixteenBitsWithinThePositiveRange) {
    struct Case {
        float in;
        std::int16_t out;
    };
    // Samples are limited to -1..1 and scaled by 32767, so -32768 does not occur even for negative
    // infinity. NaN becomes silence.
    const Case cases[] = {
        {1.0f, 32767},
        {-1.0f, -32767},
        {0.5f, 16384}, // 16383.5, halves to even
        {2.0f, 32767},
        {-3.0f, -32767},
        {0.0f, 0},
        {-0.5f, -16384},
        {std::numeric_limits<float>::infinity(), 32767},
        {-std::numeric_limits<float>::infinity(), -32767},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    test::TempDir dir;
    std::vector<float> frames;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(WavWriter::sample(c.in), c.out);
        frames.push_back(c.in);
    }
    {
        WavWriter writer(dir.path() / "a.wav", 44100);
        // The ten cases make five stereo frames. An odd number of cases would lose the last one in
        // this division.
        writer.write(frames.data(), frames.size() / 2);
        writer.finish();
    }
    const test::WavFile wav = readWav(dir.path() / "a.wav");
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.sampleRate, 44100);
    ASSERT_EQ(wav.samples.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(wav.samples[i], cases[i].out) << "sample " << i;
    }
}

TEST(WavWriter, HoldsExactlyTheFramesWrittenAcrossWrites) {
    test::TempDir dir;
    const auto path = dir.path() / "b.wav";
    std::vector<float> block(2 * 4096);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = std::sin(static_cast<float>(i) * 0.01f) * 0.8f;
    }
    {
        WavWriter writer(path, 48000);
        writer.write(block.data(), 4096);
        writer.write(block.data(), 0);
        // These 17 frames come from the start of the block again, so the last sample in the file,
        // number 2 * 4096 + 33, must match block[33].
        writer.write(block.data(), 17);
        writer.finish();
        writer.finish(); // a second call changes nothing
    }
    const test::WavFile wav = readWav(path);
    EXPECT_EQ(wav.sampleRate, 48000);
    ASSERT_EQ(wav.frames(), 4096u + 17);
    EXPECT_EQ(wav.samples[2 * 4096 + 33], WavWriter::sample(block[33]));
}

TEST(WavWriter, AnUnfinishedWriterStillLeavesAWellFormedFile) {
    test::TempDir dir;
    const auto path = dir.path() / "c.wav";
    const std::vector<float> frames(2 * 300, 0.25f);
    {
        // Nobody calls finish() here, so the end of the scope alone has to leave a header that
        // matches the 300 frames.
        WavWriter writer(path, 22050);
        writer.write(frames.data(), 300);
    }
    const test::WavFile wav = readWav(path);
    EXPECT_EQ(wav.frames(), 300u);
    // 0.25 * 32767 = 8191.75, rounded to 8192.
    EXPECT_EQ(wav.samples.back(), 8192);
}

TEST(WavWriter, ReportsFilesThatCannotBeCreatedOrWritten) {
    test::TempDir dir;
    const auto missing = dir.path() / "no" / "d.wav";
    try {
        WavWriter writer(missing, 48000);
        FAIL() << "created a file in a missing folder";
    } catch (const std::runtime_error& error) {
        // One side is a std::string, so this compares the text and not the pointers.
        EXPECT_EQ(error.what(), "impossibile creare " + missing.string());
    }

    const std::vector<float> frames(2 * 4096, 0.1f);
    {
        // A block larger than the limit fails at once; the file is still completed on destruction.
        test::FileSizeLimit limit(1000);
        // The limit is declared first and therefore outlives the writer, whose destructor runs
        // with the limit still in force and must not throw.
        WavWriter writer(dir.path() / "e.wav", 48000);
        try {
            writer.write(frames.data(), 4096);
            FAIL() << "the write went through";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "errore di scrittura del file WAV");
        }
    }
    {
        // A small block waits in the stream's buffer, so the full disk shows only when finishing.
        test::FileSizeLimit limit(100);
        WavWriter writer(dir.path() / "f.wav", 48000);
        // 100 frames of four bytes are 400 bytes, more than the limit allows, yet this call must
        // return normally.
        writer.write(frames.data(), 100);
        try {
            writer.finish();
            FAIL() << "a file cut short was reported complete";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "errore di scrittura del file WAV");
        }
        writer.finish(); // only the first call does anything
    }
}

} // namespace
} // namespace qz
