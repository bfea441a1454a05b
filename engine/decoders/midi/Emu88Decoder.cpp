#include "decoders/midi/Emu88Decoder.h"

#include "decoders/midi/Emu88Kit.h"

#include <mutex>

namespace qz::emu88 {
namespace {

// Guards preferredDevice and serialises every kit call that touches the kit's shared state.
std::mutex globalMutex;
std::string preferredDevice;

// Kit device ids in the order modules are listed and tried.
constexpr std::int32_t kGsOrder[] = {4, 2, 1, 0, 3, 5, 6, 11, 10, 7, 16, 8, 9, 15, 12, 13};
constexpr std::int32_t kLaOrder[] = {21, 18, 22, 17, 23};

// The caller holds globalMutex.
std::vector<RolandDevice> listDevices() {
    std::vector<RolandDevice> list;
    auto append = [&list](std::int32_t id, bool la) {
        if (const char* name = emu88_get_device_name(id)) {
            list.push_back({id, name, la, emu88_is_device_available(id) != 0});
        }
    };
    for (const std::int32_t id : kGsOrder) {
        append(id, false);
    }
    for (const std::int32_t id : kLaOrder) {
        append(id, true);
    }
    return list;
}

} // namespace

void addRomDirectory(const std::string& path) {
    const std::lock_guard lock(globalMutex);
    if (!path.empty()) {
        emu88_add_rom_path(path.c_str());
    }
}

void setPreferredDevice(const std::string& name) {
    const std::lock_guard lock(globalMutex);
    preferredDevice = name;
}

std::vector<RolandDevice> devices() {
    const std::lock_guard lock(globalMutex);
    return listDevices();
}

} // namespace qz::emu88
