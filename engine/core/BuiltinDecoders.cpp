#include "core/BuiltinDecoders.h"

#include "decoders/chip/GmeDecoder.h"
#include "decoders/chip/OpenMptDecoder.h"

namespace qz {

// The fixed order: miniaudio, xa, gme, sid, atariaudio, psf, psf2, ssf, qsf, 2sf, gsf, usf,
// vgmstream, ffmpeg, mdx, fmplayer, s98, zxtune, 88emu, fluidsynth, adlmidi, adplug, openmpt, uade.
// Only backends that are built and can play are registered, each at its place in that order.
void registerBuiltinDecoders(DecoderRegistry& registry) {
    registry.add(std::make_unique<GmeDecoderFactory>());
    registry.add(std::make_unique<OpenMptDecoderFactory>());
}

} // namespace qz
