#include "decoders/chip/FmplayerDecoder.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <numeric>

namespace qz {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> romBytes(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), seed);
    return bytes;
}

void place(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    test::writeBytes(file, bytes);
}

// The cache lives for the process, so the whole story is one test: misses first, then the find.
TEST(FmplayerDecoder, DrumRomSearchAndCache) {
    EXPECT_FALSE(fmplayer::drumRom()) << "no folder yet";

    test::TempDir misses;
    place(misses.path() / "a/b/c/d/ym2608_adpcm_rom.bin", romBytes(8192, 1)); // four levels down
    place(misses.path() / "x/YM2608_ADPCM_ROM.BIN", romBytes(8193, 2));       // wrong size
    fs::create_directories(misses.path() / "y/ym2608_adpcm_rom.bin");         // a folder
    fs::create_symlink(misses.path() / "gone", misses.path() / "z_ym2608_adpcm_rom.bin");
    fmplayer::addRomDirectory(misses.path().string());
    fmplayer::addRomDirectory((misses.path() / "missing").string());
    EXPECT_FALSE(fmplayer::drumRom());
    fmplayer::addRomDirectory("");
    EXPECT_FALSE(fmplayer::drumRom());

    // A search that failed is repeated once a folder is added.
    test::TempDir hit;
    const std::vector<std::uint8_t> rom = romBytes(8192, 7);
    place(hit.path() / "one/two/three/Ym2608_Adpcm_Rom.BIN", rom);
    fmplayer::addRomDirectory(hit.path().string());
    const auto found = fmplayer::drumRom();
    ASSERT_TRUE(found);
    EXPECT_EQ(std::vector<std::uint8_t>(found->begin(), found->end()), rom);

    // Once found it is never replaced, and the bytes stay where they are.
    test::TempDir other;
    place(other.path() / "ym2608_adpcm_rom.bin", romBytes(8192, 9));
    fmplayer::addRomDirectory(other.path().string());
    const auto again = fmplayer::drumRom();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->data(), found->data());
    EXPECT_EQ(std::vector<std::uint8_t>(again->begin(), again->end()), rom);
}

} // namespace
} // namespace qz
