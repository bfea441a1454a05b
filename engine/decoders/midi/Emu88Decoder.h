#pragma once

#include "core/Decoder.h"
#include "core/RolandDevices.h"

#include <string>
#include <vector>

namespace qz {

// "88emu": MIDI-family files on an emulated Roland module, an MT-32-family one for files that address
// the MT-32, else a Sound Canvas, the listener's preferred module first. Probing and opening only
// choose the module; the first render or seek takes the module's idle context or creates one. Any
// thread; one lock guards the idle contexts, the preference and every call on the kit's shared state.
class Emu88DecoderFactory : public DecoderFactory {
public:
    std::string_view name() const override { return "88emu"; }
    std::string_view description() const override;
    std::int32_t probe(const SourceFile& source) override;
    std::unique_ptr<Decoder> open(const SourceFile& source, const OutputSpec& spec) override;
};

} // namespace qz

// Process-wide settings of the "88emu" backend, kept under its Roland lock. Any thread; the only
// failure is a failed lock (std::system_error).
namespace qz::emu88 {

// Hands one more ROM folder to the kit; the empty text is ignored. Folders are never removed.
void addRomDirectory(const std::string& path);

// The module name that later module choices prefer; the empty text means no preference.
void setPreferredDevice(const std::string& name);

// The Sound Canvas modules, then the MT-32 family, in the kit's fixed order, available or not.
std::vector<RolandDevice> devices();

// Whether the kit can run a module at all, given its ROMs; it lists its modules either way.
bool emulates();

} // namespace qz::emu88
