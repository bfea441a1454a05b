// The engine on a system where a library that only some backends need is broken: it still loads,
// plays every other file, and fails the files of that library's backends with the reason.
#include "LibraryNames.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace qz {
namespace {

// A second of a 500 Hz square wave in 16-bit mono at 8000 Hz after the given header: big-endian
// samples for a Sun AU file (which only FFmpeg plays), little-endian for a WAV file.
std::vector<std::uint8_t> tone(std::vector<std::uint8_t> header, bool bigEndian) {
    for (int i = 0; i < 8000; ++i) {
        const std::uint8_t high = i % 16 < 8 ? 0x20 : 0xE0;
        header.push_back(bigEndian ? high : 0);
        header.push_back(bigEndian ? 0 : high);
    }
    return header;
}

// A folder for LD_LIBRARY_PATH where the library of that name is a file the loader refuses.
std::filesystem::path brokenLibraryFolder(const test::TempDir& work, const char* soname) {
    const std::filesystem::path libraries = work.path() / "lib";
    std::filesystem::create_directories(libraries);
    test::writeBytes(libraries / soname, {'n', 'o'});
    return libraries;
}

TEST(MissingLibraries, ABrokenFfmpegFailsOnlyItsOwnFilesAndSaysWhy) {
    test::TempDir work;
    const std::filesystem::path libraries = brokenLibraryFolder(work, kAvformatSoname);
    const std::filesystem::path au = work.path() / "tone.au";
    test::writeBytes(
        au, tone({'.', 's', 'n', 'd', 0, 0, 0, 24, 0, 0, 0x3E, 0x80, 0, 0, 0, 3, 0, 0, 0x1F, 0x40, 0, 0, 0, 1}, true));
    const std::filesystem::path wav = work.path() / "tone.wav";
    test::writeBytes(wav, tone({'R', 'I', 'F', 'F', 0xA4, 0x3E, 0,   0,   'W', 'A',  'V',  'E',  'f', 'm',  't',
                                ' ', 16,  0,   0,   0,    1,    0,   1,   0,   0x40, 0x1F, 0,    0,   0x80, 0x3E,
                                0,   0,   2,   0,   16,   0,    'd', 'a', 't', 'a',  0x80, 0x3E, 0,   0},
                               false));
    const std::filesystem::path errors = work.path() / "errors.txt";
    const auto play = [&](const std::filesystem::path& file) {
        const std::string command = "LD_LIBRARY_PATH='" + libraries.string() + "' '" + QZ_PLAY_CHILD + "' '" +
                                    QZ_BIN_DIR + "/libquaverlark.so' '" + file.string() + "' 2>'" + errors.string() +
                                    "'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const auto said = [&] {
        const std::vector<std::uint8_t> bytes = test::readBytes(errors);
        return std::string(bytes.begin(), bytes.end());
    };

    EXPECT_EQ(play(wav), 0) << said();
    ASSERT_EQ(play(au), 1);
    const std::string message = said();
    EXPECT_EQ(message.rfind("nessun backend è riuscito ad aprire il file:", 0), 0u) << message;
    const std::string line = "\n  ffmpeg: FFmpeg non disponibile: " + (libraries / kAvformatSoname).string();
    EXPECT_NE(message.find(line), std::string::npos) << message;

    // The same file plays once FFmpeg is whole again.
    std::filesystem::remove(libraries / kAvformatSoname);
    EXPECT_EQ(play(au), 0) << said();
}

TEST(MissingLibraries, ABrokenLibsndfileLeavesModulesPlaying) {
    test::TempDir work;
    const std::filesystem::path libraries = brokenLibraryFolder(work, kSndfileSoname);
    const std::filesystem::path errors = work.path() / "errors.txt";
    const std::string command =
        "LD_LIBRARY_PATH='" + libraries.string() + "' '" + QZ_PLAY_CHILD + "' '" + QZ_BIN_DIR + "/libquaverlark.so' '" +
        test::fixture("tecnoballz-data/usr/share/games/tecnoballz/musics/high-score.mod").string() + "' 2>'" +
        errors.string() + "'";
    const int status = std::system(command.c_str());
    const std::vector<std::uint8_t> said = test::readBytes(errors);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << std::string(said.begin(), said.end());
}

} // namespace
} // namespace qz
