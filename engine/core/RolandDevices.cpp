/*
 * Recognises songs for LA modules by their raw MIDI bytes, and picks an available module by name
 * first, then by family.
 */
#include "core/RolandDevices.h"

namespace qz {

bool talksToLa(std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i + 3 < bytes.size(); ++i) {
        if (bytes[i] == 0x41 && bytes[i + 1] <= 0x1F && bytes[i + 2] == 0x16 && bytes[i + 3] == 0x12) {
            return true;
        }
    }
    return false;
}

std::optional<RolandDevice> chooseRolandDevice(bool wantLa, std::string_view preferredName,
                                               const std::vector<RolandDevice>& devices) {
    // The preferred name counts only for an available module of the wanted family; otherwise the
    // search goes on as if no name was given.
    if (!preferredName.empty()) {
        for (const RolandDevice& device : devices) {
            if (device.available && device.la == wantLa && device.name == preferredName) {
                return device;
            }
        }
    }
    for (const RolandDevice& device : devices) {
        if (device.available && device.la == wantLa) {
            return device;
        }
    }
    // Only an LA song can gain from this pass, since for a GS song the loop above has already
    // tried the same devices.
    for (const RolandDevice& device : devices) {
        if (device.available && !device.la) {
            return device;
        }
    }
    return std::nullopt;
}

} // namespace qz
