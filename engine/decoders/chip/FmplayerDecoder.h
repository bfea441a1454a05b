#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The YM2608 rhythm ROM, searched in the ROM folders the listener chose and kept for the process.
// Both functions run under the PC-98 ROM lock on any thread; the only failure is a failed lock.
namespace qz::fmplayer {

// Adds a folder to search; the empty text is ignored. The next drumRom() searches again unless a
// ROM has already been found.
void addRomDirectory(const std::string& folder);

// The 8192 bytes of "ym2608_adpcm_rom.bin" (any ASCII case, up to three folder levels below a ROM
// folder), or none. Once found the bytes never change and stay valid until the process ends.
std::optional<std::span<const std::uint8_t>> drumRom();

} // namespace qz::fmplayer
