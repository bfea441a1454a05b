/*
 * Turns a platform id into a readable name by a linear, case-sensitive search of a constant table.
 */
#include "core/Text.h"

#include <utility>

namespace qz {
namespace {

// Searched in this order; the last name is the engine's own (Italian) text.
constexpr std::pair<std::string_view, std::string_view> names[] = {
    {"amiga", "Amiga"},
    {"pc", "PC / DOS"},
    {"c64", "Commodore 64"},
    {"nes", "NES"},
    {"snes", "SNES"},
    {"gameboy", "Game Boy"},
    {"sega", "Sega"},
    {"pcengine", "PC Engine"},
    {"msx", "MSX"},
    {"zxspectrum", "ZX Spectrum"},
    {"cpc", "Amstrad CPC"},
    {"atari8", "Atari 8 bit"},
    {"atarist", "Atari ST"},
    {"x68000", "Sharp X68000"},
    {"pc98", "NEC PC-98"},
    {"playstation", "PlayStation"},
    {"ps2", "PlayStation 2"},
    {"saturn", "Saturn"},
    {"dreamcast", "Dreamcast"},
    {"arcade", "Arcade"},
    {"gba", "Game Boy Advance"},
    {"nds", "Nintendo DS"},
    {"n64", "Nintendo 64"},
    {"audio", "File audio"},
};

} // namespace

std::string_view platformName(std::string_view id) {
    for (const auto& [key, name] : names) {
        if (key == id) {
            return name;
        }
    }
    // An id that is not in the table, the empty one included, comes back unchanged. The result
    // then views the caller's characters and is valid only as long as they are.
    return id;
}

} // namespace qz
