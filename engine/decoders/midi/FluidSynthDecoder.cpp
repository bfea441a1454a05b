#include "decoders/midi/FluidSynthDecoder.h"

#include "decoders/midi/FluidSynthLibrary.h"
#include "decoders/midi/MidiFamily.h"
#include "decoders/midi/SequencedMidiDecoder.h"

#include <fluidsynth.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>

namespace qz {
namespace {

struct SettingsDeleter {
    void operator()(fluid_settings_t* settings) const { delete_fluid_settings(settings); }
};
struct SynthDeleter {
    void operator()(fluid_synth_t* synth) const { delete_fluid_synth(synth); }
};

// A synthesizer with its SoundFont loaded, owned by one decoder or kept idle. Members go in reverse:
// the synthesizer before its settings.
struct SynthEntry {
    std::unique_ptr<fluid_settings_t, SettingsDeleter> settings;
    std::unique_ptr<fluid_synth_t, SynthDeleter> synth;
    std::string soundFont;
    std::int32_t sampleRate = 0;
};

// Guards currentSoundFont and idleSynth.
std::mutex globalMutex;
std::string currentSoundFont;
// The synthesizer of the decoder closed last: loading a SoundFont is slow, so the next track of the
// same SoundFont and rate takes it back with a reset.
std::unique_ptr<SynthEntry> idleSynth;

std::string soundFontInUse() {
    const std::lock_guard lock(globalMutex);
    return currentSoundFont;
}

// FluidSynth writes nothing to the console; its panic level keeps the default.
void quietLogs() {
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        for (const int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
            fluid_set_log_function(level, nullptr, nullptr);
        }
    });
}

std::unique_ptr<SynthEntry> takeSynth(const std::string& path, std::int32_t rate, bool& reused) {
    {
        const std::lock_guard lock(globalMutex);
        if (idleSynth && idleSynth->soundFont == path && idleSynth->sampleRate == rate) {
            reused = true;
            return std::move(idleSynth);
        }
    }
    quietLogs();
    auto entry = std::make_unique<SynthEntry>();
    entry->settings.reset(new_fluid_settings());
    if (entry->settings) {
        fluid_settings_t* settings = entry->settings.get();
        fluid_settings_setnum(settings, "synth.sample-rate", rate);
        fluid_settings_setnum(settings, "synth.gain", 0.3);
        fluid_settings_setint(settings, "synth.midi-channels", 32);
        fluid_settings_setint(settings, "synth.polyphony", 256);
        fluid_settings_setstr(settings, "synth.midi-bank-select", "gs");
        entry->synth.reset(new_fluid_synth(settings));
    }
    if (!entry->synth) {
        throw DecoderError("fluidsynth: impossibile creare il sintetizzatore");
    }
    if (fluid_synth_sfload(entry->synth.get(), path.c_str(), 1) == FLUID_FAILED) {
        throw DecoderError("fluidsynth: SoundFont illeggibile: " + path);
    }
    entry->soundFont = path;
    entry->sampleRate = rate;
    reused = false;
    return entry;
}

class FluidSynthDecoder final : public SequencedMidiDecoder {
public:
    FluidSynthDecoder(const SourceFile& source, const OutputSpec& spec, TrackInfo details, std::string path)
        : SequencedMidiDecoder(source, spec, std::move(details)), soundFont(std::move(path)) {}

    ~FluidSynthDecoder() override {
        if (!synth) {
            return;
        }
        silence();
        const std::lock_guard lock(globalMutex);
        std::unique_ptr<SynthEntry> displaced = std::exchange(idleSynth, std::move(synth));
    }

private:
    void start() override {
        bool reused = false;
        synth = takeSynth(soundFont, sampleRate, reused);
        if (reused) {
            fluid_synth_system_reset(synth->synth.get());
        }
    }
    void reset() override { fluid_synth_system_reset(synth->synth.get()); }
    void silence() override { fluid_synth_all_sounds_off(synth->synth.get(), -1); }
    void shortMessage(std::uint32_t port, std::uint32_t message) override {
        fluid_synth_t* s = synth->synth.get();
        const int channel = static_cast<int>(port * 16 + (message & 0x0F));
        const int data1 = (message >> 8) & 0x7F;
        const int data2 = (message >> 16) & 0x7F;
        switch (message & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(s, channel, data1);
            break;
        case 0x90:
            fluid_synth_noteon(s, channel, data1, data2);
            break;
        case 0xA0:
            fluid_synth_key_pressure(s, channel, data1, data2);
            break;
        case 0xB0:
            fluid_synth_cc(s, channel, data1, data2);
            break;
        case 0xC0:
            fluid_synth_program_change(s, channel, data1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(s, channel, data1);
            break;
        case 0xE0:
            fluid_synth_pitch_bend(s, channel, data1 + 128 * data2);
            break;
        default:
            break;
        }
    }
    // FluidSynth takes the body without F0 and F7; an empty message says nothing.
    void systemExclusive(std::uint32_t /*port*/, const std::uint8_t* data, std::uint64_t length) override {
        if (length > 2) {
            fluid_synth_sysex(synth->synth.get(), reinterpret_cast<const char*>(data) + 1, static_cast<int>(length - 2),
                              nullptr, nullptr, nullptr, 0);
        }
    }
    void synthesize(float* out, std::uint64_t frames) override {
        constexpr std::uint64_t kMostAtOnce = 1 << 16;
        while (frames > 0) {
            const auto n = static_cast<int>(std::min(frames, kMostAtOnce));
            fluid_synth_write_float(synth->synth.get(), n, out, 0, 2, out, 1, 2);
            out += 2 * static_cast<std::uint64_t>(n);
            frames -= static_cast<std::uint64_t>(n);
        }
    }
    std::uint32_t ports() const override { return 2; }

    std::string soundFont; // the setting when the decoder was opened
    std::unique_ptr<SynthEntry> synth;
};

} // namespace

std::string_view FluidSynthDecoderFactory::description() const {
    return "FluidSynth: MIDI su un SoundFont, di serie GeneralUser GS (MID, RMI, XMI, MUS, HMI, HMP)";
}

std::int32_t FluidSynthDecoderFactory::probe(const SourceFile& source) {
    return midiFormat(source.data) && !hasAdlibMeta(source.data) && !soundFontInUse().empty() ? 85 : 0;
}

std::unique_ptr<Decoder> FluidSynthDecoderFactory::open(const SourceFile& source, const OutputSpec& spec) {
    const auto format = midiFormat(source.data);
    if (!format) {
        throw DecoderError("non è un file MIDI");
    }
    std::string path = soundFontInUse();
    if (path.empty()) {
        throw DecoderError("fluidsynth: nessun SoundFont");
    }
    // Only the header is read here, which keeps inspection cheap; a SoundFont that is not one fails
    // the open, so that another MIDI backend gets the file.
    fluidsynth::library().require();
    quietLogs();
    if (fluid_is_soundfont(path.c_str()) == 0) {
        throw DecoderError("fluidsynth: SoundFont illeggibile: " + path);
    }
    TrackInfo details;
    details.backend = "fluidsynth";
    details.format = *format;
    details.player = "SoundFont " + std::filesystem::path(path).stem().string();
    details.platform = "pc";
    return std::make_unique<FluidSynthDecoder>(source, spec, std::move(details), std::move(path));
}

namespace fluidsynth {

void setSoundFont(const std::string& path) {
    const std::lock_guard lock(globalMutex);
    currentSoundFont = path;
}

std::string soundFont() {
    return soundFontInUse();
}

} // namespace fluidsynth
} // namespace qz
