#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// One emulated Roland sound module known to the Roland-module kit.
struct RolandDevice {
    std::int32_t id = 0;
    std::string name;
    bool la = false;        // LA family (MT-32 and kin); otherwise GS (Sound Canvas)
    bool available = false; // the module's ROM images were found
};

// Whether the MIDI bytes address an MT-32-family module anywhere: 41 dd 16 12 with dd <= 1F.
bool talksToLa(std::span<const std::uint8_t> bytes);

// An LA song may fall back to a GS module; a GS song never falls back to an LA module.
std::optional<RolandDevice> chooseRolandDevice(bool wantLa, std::string_view preferredName,
                                               const std::vector<RolandDevice>& devices);

} // namespace qz
