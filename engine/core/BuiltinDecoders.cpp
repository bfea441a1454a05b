#include "core/BuiltinDecoders.h"

#include "decoders/chip/AtariAudioDecoder.h"
#include "decoders/chip/FmplayerDecoder.h"
#include "decoders/chip/GmeDecoder.h"
#include "decoders/chip/MdxDecoder.h"
#include "decoders/chip/MiniaudioDecoder.h"
#include "decoders/chip/OpenMptDecoder.h"
#include "decoders/chip/S98Decoder.h"
#include "decoders/chip/SidDecoder.h"
#include "decoders/chip/XaDecoder.h"
#include "decoders/chip/ZxtuneDecoder.h"
#include "decoders/midi/AdlMidiDecoder.h"
#include "decoders/midi/AdplugDecoder.h"
#include "decoders/midi/Emu88Decoder.h"
#include "decoders/midi/FluidSynthDecoder.h"
#include "decoders/midi/UadeDecoder.h"
#include "decoders/rip/FfmpegDecoder.h"
#include "decoders/rip/GsfDecoder.h"
#include "decoders/rip/PsfDecoder.h"
#include "decoders/rip/QsfDecoder.h"
#include "decoders/rip/VgmstreamDecoder.h"

namespace qz {

// The fixed order: miniaudio, xa, gme, sid, atariaudio, psf, psf2, ssf, qsf, 2sf, gsf, usf,
// vgmstream, ffmpeg, mdx, fmplayer, s98, zxtune, 88emu, fluidsynth, adlmidi, adplug, openmpt, uade.
// Only backends that are built and can play are registered, each at its place in that order.
void registerBuiltinDecoders(DecoderRegistry& registry) {
    registry.add(std::make_unique<MiniaudioDecoderFactory>());
    registry.add(std::make_unique<XaDecoderFactory>());
    registry.add(std::make_unique<GmeDecoderFactory>());
    registry.add(std::make_unique<SidDecoderFactory>());
    registry.add(std::make_unique<AtariAudioDecoderFactory>());
    registry.add(std::make_unique<PsfDecoderFactory>());
    registry.add(std::make_unique<QsfDecoderFactory>());
    registry.add(std::make_unique<GsfDecoderFactory>());
    registry.add(std::make_unique<VgmstreamDecoderFactory>());
    registry.add(std::make_unique<FfmpegDecoderFactory>());
    registry.add(std::make_unique<MdxDecoderFactory>());
    registry.add(std::make_unique<S98DecoderFactory>());
    registry.add(std::make_unique<ZxtuneDecoderFactory>());
    registry.add(std::make_unique<Emu88DecoderFactory>());
    registry.add(std::make_unique<FluidSynthDecoderFactory>());
    registry.add(std::make_unique<AdlMidiDecoderFactory>());
    registry.add(std::make_unique<AdplugDecoderFactory>());
    registry.add(std::make_unique<OpenMptDecoderFactory>());
}

void setUadeDataDirectory(const std::string& folder) {
    UadeDecoderFactory::setDataDirectory(folder);
}

void addRolandRomDirectory(const std::string& folder) {
    fmplayer::addRomDirectory(folder);
    emu88::addRomDirectory(folder);
}

void setRolandDevice(const std::string& name) {
    emu88::setPreferredDevice(name);
}

std::vector<RolandDevice> rolandDevices() {
    return emu88::devices();
}

bool canEmulateRoland() {
    return emu88::emulates();
}

void setSoundFont(const std::string& path) {
    fluidsynth::setSoundFont(path);
}

std::string soundFont() {
    return fluidsynth::soundFont();
}

} // namespace qz
