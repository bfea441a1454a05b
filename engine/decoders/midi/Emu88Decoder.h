#pragma once

#include "core/RolandDevices.h"

#include <string>
#include <vector>

// Process-wide settings of the "88emu" backend, kept under its Roland lock. Any thread; the only
// failure is a failed lock (std::system_error).
namespace qz::emu88 {

// Hands one more ROM folder to the kit; the empty text is ignored. Folders are never removed.
void addRomDirectory(const std::string& path);

// The module name that later module choices prefer; the empty text means no preference.
void setPreferredDevice(const std::string& name);

// The Sound Canvas modules, then the MT-32 family, in the kit's fixed order, available or not.
std::vector<RolandDevice> devices();

} // namespace qz::emu88
