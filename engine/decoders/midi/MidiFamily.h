#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qz {

// The format name ("MIDI", "RMI", "HMI", "HMP", "GMF", "XMI", "MUS") of a MIDI-family file, told by
// its first bytes; none for any other file.
std::optional<std::string_view> midiFormat(std::span<const std::uint8_t> bytes);

// Whether the file carries a sequencer-specific meta event for AdLib (FF 7F n 00 00 3F, n below 80):
// such songs are written for OPL chips and are left to the OPL and AdLib backends.
bool hasAdlibMeta(std::span<const std::uint8_t> bytes);

} // namespace qz
