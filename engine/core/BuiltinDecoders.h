#pragma once

#include "core/DecoderRegistry.h"
#include "core/RolandDevices.h"

#include <string>
#include <vector>

namespace qz {

// Adds the built-in backends in their fixed order; each registry gets factories of its own.
void registerBuiltinDecoders(DecoderRegistry& registry);

// Process-wide backend settings behind the exported global setters. They outlive every engine and
// are seen by every registry; each is guarded inside the backend that keeps it, and a failed lock
// (std::system_error) is the only failure.
void setUadeDataDirectory(const std::string& folder);
// Both the PC-98 rhythm ROM search and the Roland modules use the folder; the empty text is ignored.
void addRolandRomDirectory(const std::string& folder);
void setRolandDevice(const std::string& name);
std::vector<RolandDevice> rolandDevices();
// Whether the Roland modules can play at all; the engine lists them either way.
bool canEmulateRoland();
void setSoundFont(const std::string& path);
// The path last set; the empty text before any.
std::string soundFont();

} // namespace qz
