#pragma once

#include "core/Decoder.h"

#include <string>

namespace qz {

// "fluidsynth": MIDI-family files on FluidSynth with the process-wide SoundFont. Probing and opening
// never load the SoundFont; the first render or seek takes the idle synthesizer when it matches the
// SoundFont and rate, or builds one. Any thread; one lock guards the setting and the idle synthesizer.
class FluidSynthDecoderFactory : public DecoderFactory {
public:
    std::string_view name() const override { return "fluidsynth"; }
    std::string_view description() const override;
    std::int32_t probe(const SourceFile& source) override;
    std::unique_ptr<Decoder> open(const SourceFile& source, const OutputSpec& spec) override;
};

} // namespace qz

// The SoundFont that later opens of the "fluidsynth" backend load, process-wide and kept under
// that backend's lock. Any thread; the only failure is a failed lock (std::system_error).
namespace qz::fluidsynth {

// Any text, the empty one included; the path is not checked. Open decoders keep theirs.
void setSoundFont(const std::string& path);

// The path last set; the empty text before any.
std::string soundFont();

} // namespace qz::fluidsynth
