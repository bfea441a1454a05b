/*
 * Checks that createAudioFileWriter picks a WAV or MP3 writer from the last extension of the path.
 * A table of names runs through one loop: refused names have to throw the exact message and leave
 * no file behind, while accepted ones have to give the right class and a file on disk after
 * finish().
 */
#include "core/AudioFileWriter.h"

#include "core/Mp3Writer.h"
#include "core/WavWriter.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(AudioFileWriter, TheExtensionChoosesTheWriterInAnyCase) {
    enum class Kind { Wav, Mp3, None };
    struct Case {
        std::string name;
        Kind kind;
    };
    // A leading dot alone makes no extension, as in std::filesystem::path: .wav is a bare stem,
    // while ..wav has the extension .wav.
    const Case cases[] = {
        {"song.wav", Kind::Wav},  {"SONG.WAV", Kind::Wav}, {"a.Mp3", Kind::Mp3},      {"a.wav.mp3", Kind::Mp3},
        {"a.mp3.wav", Kind::Wav}, {".wav", Kind::None},    {"song.flac", Kind::None}, {"song", Kind::None},
        {"song.", Kind::None},    {"..wav", Kind::Wav},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.path() / c.name;
        if (c.kind == Kind::None) {
            try {
                createAudioFileWriter(path, 48000, {});
                ADD_FAILURE() << "a writer was chosen";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(error.what(), "formato di uscita non supportato: " + c.name + " (WAV o MP3)");
            }
            EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is created";
            continue;
        }
        auto writer = createAudioFileWriter(path, 48000, {"t", "a", "b"});
        ASSERT_NE(writer, nullptr);
        if (c.kind == Kind::Wav) {
            EXPECT_NE(dynamic_cast<WavWriter*>(writer.get()), nullptr);
        } else {
            EXPECT_NE(dynamic_cast<Mp3Writer*>(writer.get()), nullptr);
        }
        writer->finish();
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    EXPECT_TRUE(canWriteMp3());
}

} // namespace
} // namespace qz
